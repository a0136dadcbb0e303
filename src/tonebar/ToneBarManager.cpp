#include "tonebar/ToneBarManager.h"

#include "llm/LocalLLMService.h"
#include "platform/Log.h"
#include "platform/QtClipboard.h"
#include "service/NetworkService.h"
#include "service/ServiceAddress.h"
#include "service/UserSession.h"
#include "settings/SettingsManager.h"
#include "tonebar/KeyablePanel.h"
#include "tonebar/LocalLLMToneModel.h"
#include "tonebar/ToneBarPanelGeometry.h"
#include "tonebar/ToneBarServerRequests.h"
#include "tonebar/ToneBarView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

using namespace parlivo;

namespace {

// `asked` as sent to the server under `userId`; the copy the bar keeps of it (`running`, when it is the same
// request) notes the id too, so that a change of user id drops the answer.
template <typename Request>
Request askedFor(const Request &asked, const QString &userId, Request &running)
{
    Request request = asked;
    request.userId = userId;
    if (running.id == request.id)
        running.userId = userId;
    return request;
}

// The pointer is this far below the point the bar is shown at.
constexpr qreal kAbovePointer = 50;
constexpr int kLoggedCharacters = 50;

}  // namespace

ToneBarManager &ToneBarManager::shared()
{
    static ToneBarManager *instance = [] {
        Dependencies deps;
        deps.useCloudAI = [] { return SettingsManager::shared().useCloudAI(); };
        deps.localModel = std::make_unique<LocalLLMToneModel>(LocalLLMService::shared());
        deps.userId = [] {
            // The session is made on first use (not here: it may ask the service for an id); from the first
            // request on, a change of its id ends what was asked for the earlier one.
            UserSession &session = UserSession::shared();
            static const QMetaObject::Connection watch =
                QObject::connect(&session, &UserSession::userIdChanged, &ToneBarManager::shared(),
                                 &ToneBarManager::dropRequestsOfOtherUsers);
            Q_UNUSED(watch);
            return session.userId();
        };
        deps.server = std::make_unique<ToneBarServerRequests>(serviceBaseAddress());
        deps.copyToClipboard = [clipboard = std::make_shared<QtClipboard>()](const QString &text) {
            clipboard->setText(text);
        };
        return new ToneBarManager(std::move(deps));
    }();
    return *instance;
}

ToneBarManager::ToneBarManager(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_selectedTargetLanguage(defaultTargetLanguage())
{
}

ToneBarManager::~ToneBarManager()
{
    releasePanel();
}

KeyablePanel *ToneBarManager::toneBarWindow() const
{
    return m_toneBarWindow;
}

ToneBarView *ToneBarManager::hostingView() const
{
    return m_hostingView;
}

QString ToneBarManager::baseURL() const
{
    return m_deps.server ? m_deps.server->baseURL() : QString();
}

// --- Showing and hiding -------------------------------------------------------------------------------

void ToneBarManager::showToneBar(const QString &text, const QPointF &position, bool useMouseLocation)
{
    hideToneBar();
    // Requests of earlier showings are answered into nothing.
    ++m_showing;
    m_loadingRequest = {};
    m_latestRewrite = 0;
    m_runningTranslation = {};
    setRewriteFailure(std::nullopt, {});
    setOriginalText(text);
    setEditableSourceText(text);
    setExpansionMode(ExpansionMode::none);
    setLoadingTone(std::nullopt);
    setExpandedTone(std::nullopt);
    setToneTexts({});
    setTranslatedText({});
    setIsTranslating(false);
    const QPoint pointer = QCursor::pos();
    m_screenAnchor = useMouseLocation ? pointer : position.toPoint();
    setCurrentPosition(useMouseLocation ? QPointF(pointer) - QPointF(0, kAbovePointer) : position);
    QMetaObject::invokeMethod(this, &ToneBarManager::createPanel, Qt::QueuedConnection);
}

void ToneBarManager::hideToneBar()
{
    setIsVisible(false);
    releasePanel();
}

void ToneBarManager::closeToneBar()
{
    QMetaObject::invokeMethod(this, &ToneBarManager::hideToneBar, Qt::QueuedConnection);
}

void ToneBarManager::releasePanel()
{
    if (m_toneBarWindow) {
        m_toneBarWindow->hide();
        m_toneBarWindow->deleteLater();
    }
    m_hostingView = nullptr;
    m_toneBarWindow = nullptr;
}

QRect ToneBarManager::screenAreaForPanel() const
{
    // The screen under the pointer; in a gap between screens, the nearest one.
    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<QRect> areas;
    for (QScreen *screen : screens)
        areas.append(screen->geometry());
    const int index = screenIndexFor(m_screenAnchor, areas);
    return index >= 0 ? screens.at(index)->availableGeometry() : QRect();
}

void ToneBarManager::createPanel()
{
    // Two shows in one turn schedule two panels: the later one replaces the earlier.
    releasePanel();
    auto *view = new ToneBarView(*this);
    auto *panel = new KeyablePanel(view);
    panel->setFrame(QRect(toneBarPanelOrigin(m_currentPosition, screenAreaForPanel()),
                          QSize(kToneBarPanelWidth, kToneBarCollapsedHeight)));
    m_hostingView = view;
    m_toneBarWindow = panel;
    setIsVisible(true);
    panel->showWithoutActivating();
}

void ToneBarManager::resizePanel(bool expanded, bool translateMode, bool rephraseMode, bool dropdownOpen,
                                 bool toneExpanded)
{
    if (!m_toneBarWindow)
        return;
    const int height = toneBarPanelHeight(expanded, translateMode, rephraseMode, dropdownOpen, toneExpanded);
    QScreen *screen = m_toneBarWindow->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    m_toneBarWindow->setFrame(resizedToneBarFrame(
        m_toneBarWindow->frame(), height, screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt));
}

// --- Panels -------------------------------------------------------------------------------------------

void ToneBarManager::toggleRephrase()
{
    if (m_expansionMode == ExpansionMode::rephrase) {
        setExpansionMode(ExpansionMode::none);
        setExpandedTone(std::nullopt);
        resizePanel(false, false, false, false, false);
        return;
    }
    setExpansionMode(ExpansionMode::rephrase);
    setEditableSourceText(m_originalText);
    setExpandedTone(std::nullopt);
    setToneTexts({});
    setLoadingTone(std::nullopt);
    m_loadingRequest = {};
    setRewriteFailure(std::nullopt, {});
    resizePanel(true, false, true, false, false);
}

void ToneBarManager::toggleTranslate()
{
    if (m_expansionMode == ExpansionMode::translate) {
        setExpansionMode(ExpansionMode::none);
        resizePanel(false, false, false, false, false);
        return;
    }
    setExpansionMode(ExpansionMode::translate);
    setEditableSourceText(m_originalText);
    setExpandedTone(std::nullopt);
    // The language grid stays open across showings; the panel is sized for what it shows.
    resizePanel(true, true, false, m_showLanguageDropdown, false);
}

void ToneBarManager::collapseExpansion()
{
    switch (m_expansionMode) {
    case ExpansionMode::rephrase:
        setExpandedTone(std::nullopt);
        resizePanel(true, false, true, false, false);
        break;
    case ExpansionMode::translate:
        setExpansionMode(ExpansionMode::none);
        resizePanel(false, false, false, false, false);
        break;
    case ExpansionMode::none:
        setExpandedTone(std::nullopt);
        resizePanel(false, false, false, false, false);
        break;
    }
}

void ToneBarManager::dropResultsOfOtherInput()
{
    const QString source = m_editableSourceText;
    const QString trimmed = source.trimmed();
    if (m_loadingRequest.id != 0 && m_loadingRequest.source != source) {
        m_loadingRequest = {};
        setLoadingTone(std::nullopt);
    }
    if (!m_toneTexts.isEmpty() && m_toneTextsSource != source) {
        setToneTexts({});
        if (m_expandedTone) {
            setExpandedTone(std::nullopt);
            if (m_expansionMode == ExpansionMode::rephrase)
                resizePanel(true, false, true, false, false);
        }
    }
    if (m_failedTone && m_rewriteFailureSource != source)
        setRewriteFailure(std::nullopt, {});
    if (m_runningTranslation.id != 0 && (m_runningTranslation.source != trimmed ||
                                         m_runningTranslation.target.id != m_selectedTargetLanguage.id)) {
        m_runningTranslation = {};
        setIsTranslating(false);
    }
    if (!m_translatedText.isEmpty() &&
        (m_translationSource != trimmed || m_translationTargetId != m_selectedTargetLanguage.id))
        setTranslatedText({});
}

// --- Rewriting ----------------------------------------------------------------------------------------

QString ToneBarManager::currentUserId() const
{
    return m_deps.userId ? m_deps.userId() : QString();
}

void ToneBarManager::noteUserId()
{
    // A request made before the session had an id belongs to the first one it gets.
    const QString userId = currentUserId();
    if (userId.isEmpty() || userId == m_knownUserId)
        return;
    if (!m_knownUserId.isEmpty())
        ++m_userGeneration;
    m_knownUserId = userId;
}

bool ToneBarManager::isForCurrentUser(quint64 userGeneration)
{
    noteUserId();
    return userGeneration == m_userGeneration;
}

void ToneBarManager::dropRequestsOfOtherUsers()
{
    if (m_loadingRequest.id != 0 && !isForCurrentUser(m_loadingRequest.userGeneration)) {
        m_loadingRequest = {};
        setLoadingTone(std::nullopt);
    }
    if (m_runningTranslation.id != 0 && !isForCurrentUser(m_runningTranslation.userGeneration)) {
        m_runningTranslation = {};
        setIsTranslating(false);
    }
}

bool ToneBarManager::useLocalModel() const
{
    const bool cloud = m_deps.useCloudAI && m_deps.useCloudAI();
    return !cloud && m_deps.localModel && m_deps.localModel->isModelLoaded();
}

void ToneBarManager::selectTone(ToneOption tone)
{
    if (!toneText(tone).isEmpty()) {
        if (m_expandedTone == tone) {
            copyToneText(tone);
            return;
        }
        setExpandedTone(tone);
        resizePanel(true, false, true, false, true);
        return;
    }
    if (m_expandedTone)
        setExpandedTone(std::nullopt);
    setRewriteFailure(std::nullopt, {});
    setLoadingTone(tone);
    fetchToneOptions(m_editableSourceText, tone);
}

void ToneBarManager::fetchToneOptions(const QString &text, ToneOption tone)
{
    noteUserId();
    const RewriteRequest request{++m_lastRequestId, m_showing, m_panelOpening, text, tone, currentUserId(),
                                 m_userGeneration};
    m_latestRewrite = request.id;
    if (m_loadingTone == tone)
        m_loadingRequest = request;
    if (!useLocalModel()) {
        fetchToneOptionsFromServer(request);
        return;
    }
    logLine("🎨 ToneBar: Fetching tone options locally for: " + firstCharacters(text, kLoggedCharacters) + "...");
    QPointer<ToneBarManager> self(this);
    m_deps.localModel->rephraseAllTones(text, [self, request](std::optional<ToneTexts> result) {
        if (self)
            self->applyLocalToneOptions(result, request);
    });
}

bool ToneBarManager::acceptRewrite(const RewriteRequest &request)
{
    if (!isForCurrentUser(request.userGeneration)) {
        stopLoadingFor(request);
        logLine("⚠️ ToneBar: Dropped tone options asked for user_id " + request.userId);
        return false;
    }
    if (request.showing != m_showing || request.source != m_editableSourceText) {
        stopLoadingFor(request);
        logLine("⚠️ ToneBar: Dropped tone options for an earlier text");
        return false;
    }
    if (request.panel != m_panelOpening) {
        logLine("⚠️ ToneBar: Dropped tone options asked from a panel since closed");
        return false;
    }
    return true;
}

void ToneBarManager::stopLoadingFor(const RewriteRequest &request)
{
    if (m_loadingRequest.id != request.id)
        return;
    m_loadingRequest = {};
    setLoadingTone(std::nullopt);
}

void ToneBarManager::applyLocalToneOptions(const std::optional<ToneTexts> &result, const RewriteRequest &request)
{
    if (!acceptRewrite(request))
        return;
    if (!result) {
        // The spinner keeps turning while the server is asked.
        logLine("⚠️ ToneBar: Local LLM failed, falling back to server");
        fetchToneOptionsFromServer(request);
        return;
    }
    logLine("✅ ToneBar: Received all tone options (local)");
    applyToneOptions(request, result, {});
}

void ToneBarManager::fetchToneOptionsFromServer(const RewriteRequest &asked)
{
    const QString userId = currentUserId();
    const RewriteRequest request = askedFor(asked, userId, m_loadingRequest);
    if (userId.isEmpty() || !m_deps.server) {
        logLine("❌ ToneBar: No user_id available");
        applyToneOptions(request, std::nullopt, serviceUnavailableReason());
        return;
    }
    logLine("🎨 ToneBar: Fetching tone options from server for: " +
            firstCharacters(request.source, kLoggedCharacters) + "...");
    QPointer<ToneBarManager> self(this);
    m_deps.server->requestToneOptions(userId, request.source, [self, request](const ToneBarServerReply &reply) {
        if (self)
            self->handleToneOptionsResponse(reply, request);
    });
}

void ToneBarManager::handleToneOptionsResponse(const ToneBarServerReply &reply, const RewriteRequest &request)
{
    if (!acceptRewrite(request))
        return;
    const ToneOptionsOutcome outcome = readToneOptionsReply(reply);
    if (!outcome.logLine.isEmpty())
        logLine(outcome.logLine);
    applyToneOptions(request, outcome.toneTexts, outcome.failureReason);
}

void ToneBarManager::applyToneOptions(const RewriteRequest &request, const std::optional<ToneTexts> &texts,
                                      const QString &failure)
{
    stopLoadingFor(request);
    if (texts) {
        m_toneTextsSource = request.source;
        setToneTexts(*texts);
    }
    if (texts && !texts->value(request.tone).isEmpty()) {
        setRewriteFailure(std::nullopt, {});
    } else {
        if (texts)
            logLine("⚠️ ToneBar: No " + rawValue(request.tone) + " text in the reply");
        m_rewriteFailureSource = request.source;
        setRewriteFailure(request.tone, rewriteFailurePrefix() + (texts ? emptyRewriteReason() : failure));
    }
    // Only the latest request opens its tone, and only in the panel it was asked from.
    if (request.id == m_latestRewrite && m_expansionMode == ExpansionMode::rephrase) {
        setExpandedTone(request.tone);
        resizePanel(true, false, true, false, true);
    }
}

// --- Copying ------------------------------------------------------------------------------------------

void ToneBarManager::copyToneText(ToneOption tone)
{
    const QString text = toneText(tone);
    if (text.isEmpty()) {
        logLine("⚠️ ToneBar: No text to copy for " + rawValue(tone));
        return;
    }
    if (m_deps.copyToClipboard)
        m_deps.copyToClipboard(text);
    logLine("📋 ToneBar: Copied " + rawValue(tone) + " text to clipboard");
}

void ToneBarManager::copyTranslatedText()
{
    if (m_translatedText.isEmpty()) {
        logLine("⚠️ ToneBar: No translated text to copy");
        return;
    }
    if (m_deps.copyToClipboard)
        m_deps.copyToClipboard(m_translatedText);
    logLine("📋 ToneBar: Copied translated text to clipboard");
}

// --- Translation --------------------------------------------------------------------------------------

void ToneBarManager::selectTargetLanguage(const TranslationLanguage &language)
{
    setSelectedTargetLanguage(language);
    dropResultsOfOtherInput();
    setShowLanguageDropdown(false);
    resizePanel(true, true, false, false, false);
    if (!m_editableSourceText.trimmed().isEmpty())
        translate();
}

void ToneBarManager::translate()
{
    const QString source = m_editableSourceText.trimmed();
    if (source.isEmpty()) {
        logLine("⚠️ ToneBar: No text to translate");
        return;
    }
    noteUserId();
    const TranslationRequest request{++m_lastRequestId, m_showing, m_panelOpening, source,
                                     m_selectedTargetLanguage, currentUserId(), m_userGeneration};
    m_runningTranslation = request;
    setIsTranslating(true);
    setTranslatedText({});
    if (!useLocalModel()) {
        translateViaServer(request);
        return;
    }
    logLine("🌐 ToneBar: Translating locally to " + request.target.name + "...");
    QPointer<ToneBarManager> self(this);
    m_deps.localModel->translateText(source, request.target.name, [self, request](std::optional<QString> result) {
        if (self)
            self->applyLocalTranslation(result, request);
    });
}

bool ToneBarManager::acceptTranslation(const TranslationRequest &request)
{
    const bool latest = request.id == m_runningTranslation.id;
    if (!isForCurrentUser(request.userGeneration)) {
        if (latest) {
            m_runningTranslation = {};
            setIsTranslating(false);
        }
        logLine("⚠️ ToneBar: Dropped a translation asked for user_id " + request.userId);
        return false;
    }
    const bool current = request.showing == m_showing && request.source == m_editableSourceText.trimmed() &&
                         request.target.id == m_selectedTargetLanguage.id;
    const bool samePanel = request.panel == m_panelOpening;
    if (latest && current && samePanel)
        return true;
    if (latest) {
        m_runningTranslation = {};
        setIsTranslating(false);
    }
    if (current && !samePanel)
        logLine("⚠️ ToneBar: Dropped a translation asked from a panel since closed");
    else
        logLine("⚠️ ToneBar: Dropped a translation for an earlier text or language");
    return false;
}

void ToneBarManager::finishTranslation(const TranslationRequest &request, const QString &text)
{
    m_runningTranslation = {};
    setIsTranslating(false);
    m_translationSource = request.source;
    m_translationTargetId = request.target.id;
    setTranslatedText(text);
}

void ToneBarManager::applyLocalTranslation(const std::optional<QString> &result, const TranslationRequest &request)
{
    if (!acceptTranslation(request))
        return;
    if (result && !result->isEmpty()) {
        logLine("✅ ToneBar: Translation received (local)");
        finishTranslation(request, *result);
        return;
    }
    // The progress stays on while the server is asked.
    logLine("⚠️ ToneBar: Local translation failed, falling back to server");
    translateViaServer(request);
}

void ToneBarManager::translateViaServer(const TranslationRequest &asked)
{
    const QString userId = currentUserId();
    const TranslationRequest request = askedFor(asked, userId, m_runningTranslation);
    if (userId.isEmpty() || !m_deps.server) {
        logLine("❌ ToneBar: No user_id available");
        finishTranslation(request, "Translation failed: " + serviceUnavailableReason());
        return;
    }
    const TranslationLanguage &language = request.target;
    logLine("🌐 ToneBar: Translating via server to " + language.name + " (" + language.code + ")...");
    QPointer<ToneBarManager> self(this);
    m_deps.server->requestTranslation(userId, request.source, language.code,
                                      [self, request](const ToneBarServerReply &reply) {
                                          if (self)
                                              self->handleTranslationResponse(reply, request);
                                      });
}

void ToneBarManager::handleTranslationResponse(const ToneBarServerReply &reply, const TranslationRequest &request)
{
    if (!acceptTranslation(request))
        return;
    const TranslationOutcome outcome = readTranslationReply(reply);
    if (!outcome.logLine.isEmpty())
        logLine(outcome.logLine);
    finishTranslation(request, outcome.translatedText.value_or(QString()));
}

// --- Published state ----------------------------------------------------------------------------------

#define PARLIVO_PUBLISH(member, value, signal) \
    do {                                       \
        if ((member) == (value))               \
            return;                            \
        (member) = (value);                    \
        emit signal();                         \
    } while (false)

void ToneBarManager::setIsVisible(bool value) { PARLIVO_PUBLISH(m_isVisible, value, isVisibleChanged); }
void ToneBarManager::setOriginalText(const QString &value) { PARLIVO_PUBLISH(m_originalText, value, originalTextChanged); }
void ToneBarManager::setCurrentPosition(const QPointF &value) { PARLIVO_PUBLISH(m_currentPosition, value, currentPositionChanged); }
void ToneBarManager::setExpansionMode(ExpansionMode value)
{
    if (m_expansionMode == value)
        return;
    // The requests of the panel that closes are no longer wanted.
    ++m_panelOpening;
    if (m_loadingRequest.id != 0) {
        m_loadingRequest = {};
        setLoadingTone(std::nullopt);
    }
    if (m_runningTranslation.id != 0) {
        m_runningTranslation = {};
        setIsTranslating(false);
    }
    m_expansionMode = value;
    emit expansionModeChanged();
}
void ToneBarManager::setLoadingTone(std::optional<ToneOption> value) { PARLIVO_PUBLISH(m_loadingTone, value, loadingToneChanged); }
void ToneBarManager::setExpandedTone(std::optional<ToneOption> value) { PARLIVO_PUBLISH(m_expandedTone, value, expandedToneChanged); }
void ToneBarManager::setToneTexts(const ToneTexts &value) { PARLIVO_PUBLISH(m_toneTexts, value, toneTextsChanged); }
void ToneBarManager::setEditableSourceText(const QString &value)
{
    if (m_editableSourceText == value)
        return;
    m_editableSourceText = value;
    emit editableSourceTextChanged();
    dropResultsOfOtherInput();
}
void ToneBarManager::setTranslatedText(const QString &value) { PARLIVO_PUBLISH(m_translatedText, value, translatedTextChanged); }
void ToneBarManager::setSelectedTargetLanguage(const TranslationLanguage &value) { PARLIVO_PUBLISH(m_selectedTargetLanguage, value, selectedTargetLanguageChanged); }
void ToneBarManager::setIsTranslating(bool value) { PARLIVO_PUBLISH(m_isTranslating, value, isTranslatingChanged); }
void ToneBarManager::setShowLanguageDropdown(bool value) { PARLIVO_PUBLISH(m_showLanguageDropdown, value, showLanguageDropdownChanged); }


void ToneBarManager::setRewriteFailure(std::optional<ToneOption> tone, const QString &message)
{
    if (m_failedTone == tone && m_rewriteFailure == message)
        return;
    m_failedTone = tone;
    m_rewriteFailure = message;
    emit rewriteFailureChanged();
}

#undef PARLIVO_PUBLISH
