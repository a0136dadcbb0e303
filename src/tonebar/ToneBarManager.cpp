#include "tonebar/ToneBarManager.h"

#include "llm/LocalLLMService.h"
#include "platform/Log.h"
#include "service/NetworkService.h"
#include "service/ServiceAddress.h"
#include "service/UserSession.h"
#include "settings/SettingsManager.h"
#include "tonebar/KeyablePanel.h"
#include "tonebar/LocalLLMToneModel.h"
#include "tonebar/ToneBarPanelGeometry.h"
#include "tonebar/ToneBarServerRequests.h"
#include "tonebar/ToneBarView.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

using namespace parlivo;

namespace {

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
        deps.userId = [] { return UserSession::shared().userId(); };
        deps.server = std::make_unique<ToneBarServerRequests>(serviceBaseAddress());
        deps.copyToClipboard = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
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
    setOriginalText(text);
    setEditableSourceText(text);
    setExpansionMode(ExpansionMode::none);
    setLoadingTone(std::nullopt);
    setExpandedTone(std::nullopt);
    setToneTexts({});
    setTranslatedText({});
    setIsTranslating(false);
    setCurrentPosition(useMouseLocation ? QPointF(QCursor::pos()) - QPointF(0, kAbovePointer) : position);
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

void ToneBarManager::createPanel()
{
    // Two shows in one turn schedule two panels: the later one replaces the earlier.
    releasePanel();
    auto *view = new ToneBarView(*this);
    auto *panel = new KeyablePanel(view);
    QScreen *screen = QGuiApplication::screenAt(m_currentPosition.toPoint());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    panel->setFrame(QRect(toneBarPanelOrigin(m_currentPosition, area),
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

// --- Rewriting ----------------------------------------------------------------------------------------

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
    setLoadingTone(tone);
    fetchToneOptions(m_editableSourceText, tone);
}

void ToneBarManager::fetchToneOptions(const QString &text, ToneOption tone)
{
    if (!useLocalModel()) {
        fetchToneOptionsFromServer(text, tone);
        return;
    }
    logLine("🎨 ToneBar: Fetching tone options locally for: " + firstCharacters(text, kLoggedCharacters) + "...");
    QPointer<ToneBarManager> self(this);
    m_deps.localModel->rephraseAllTones(text, [self, tone, text](std::optional<ToneTexts> result) {
        if (self)
            self->applyLocalToneOptions(result, tone, text);
    });
}

void ToneBarManager::applyLocalToneOptions(const std::optional<ToneTexts> &result, ToneOption tone,
                                           const QString &text)
{
    setLoadingTone(std::nullopt);
    if (!result) {
        logLine("⚠️ ToneBar: Local LLM failed, falling back to server");
        fetchToneOptionsFromServer(text, tone);
        return;
    }
    setToneTexts(*result);
    logLine("✅ ToneBar: Received all tone options (local)");
    setExpandedTone(tone);
    resizePanel(true, false, true, false, true);
}

void ToneBarManager::fetchToneOptionsFromServer(const QString &text, ToneOption tone)
{
    const QString userId = m_deps.userId ? m_deps.userId() : QString();
    if (userId.isEmpty() || !m_deps.server) {
        logLine("❌ ToneBar: No user_id available");
        setLoadingTone(std::nullopt);
        return;
    }
    logLine("🎨 ToneBar: Fetching tone options from server for: " + firstCharacters(text, kLoggedCharacters) +
            "...");
    QPointer<ToneBarManager> self(this);
    m_deps.server->requestToneOptions(userId, text, [self, tone](const ToneBarServerReply &reply) {
        if (self)
            self->handleToneOptionsResponse(reply, tone);
    });
}

void ToneBarManager::handleToneOptionsResponse(const ToneBarServerReply &reply, ToneOption tone)
{
    setLoadingTone(std::nullopt);
    const ToneOptionsOutcome outcome = readToneOptionsReply(reply);
    if (outcome.toneTexts)
        setToneTexts(*outcome.toneTexts);
    if (!outcome.logLine.isEmpty())
        logLine(outcome.logLine);
    if (outcome.toneTexts) {
        setExpandedTone(tone);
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
    setIsTranslating(true);
    setTranslatedText({});
    if (!useLocalModel()) {
        translateViaServer();
        return;
    }
    logLine("🌐 ToneBar: Translating locally to " + m_selectedTargetLanguage.name + "...");
    QPointer<ToneBarManager> self(this);
    m_deps.localModel->translateText(source, m_selectedTargetLanguage.name, [self](std::optional<QString> result) {
        if (self)
            self->applyLocalTranslation(result);
    });
}

void ToneBarManager::applyLocalTranslation(const std::optional<QString> &result)
{
    setIsTranslating(false);
    if (result && !result->isEmpty()) {
        setTranslatedText(*result);
        logLine("✅ ToneBar: Translation received (local)");
        return;
    }
    logLine("⚠️ ToneBar: Local translation failed, falling back to server");
    translateViaServer();
}

void ToneBarManager::translateViaServer()
{
    const QString userId = m_deps.userId ? m_deps.userId() : QString();
    if (userId.isEmpty() || !m_deps.server) {
        logLine("❌ ToneBar: No user_id available");
        setIsTranslating(false);
        return;
    }
    const QString source = m_editableSourceText.trimmed();
    const TranslationLanguage language = m_selectedTargetLanguage;
    logLine("🌐 ToneBar: Translating via server to " + language.name + " (" + language.code + ")...");
    QPointer<ToneBarManager> self(this);
    m_deps.server->requestTranslation(userId, source, language.code, [self](const ToneBarServerReply &reply) {
        if (self)
            self->handleTranslationResponse(reply);
    });
}

void ToneBarManager::handleTranslationResponse(const ToneBarServerReply &reply)
{
    setIsTranslating(false);
    const TranslationOutcome outcome = readTranslationReply(reply);
    if (!outcome.logLine.isEmpty())
        logLine(outcome.logLine);
    if (outcome.translatedText)
        setTranslatedText(*outcome.translatedText);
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
void ToneBarManager::setExpansionMode(ExpansionMode value) { PARLIVO_PUBLISH(m_expansionMode, value, expansionModeChanged); }
void ToneBarManager::setLoadingTone(std::optional<ToneOption> value) { PARLIVO_PUBLISH(m_loadingTone, value, loadingToneChanged); }
void ToneBarManager::setExpandedTone(std::optional<ToneOption> value) { PARLIVO_PUBLISH(m_expandedTone, value, expandedToneChanged); }
void ToneBarManager::setToneTexts(const ToneTexts &value) { PARLIVO_PUBLISH(m_toneTexts, value, toneTextsChanged); }
void ToneBarManager::setEditableSourceText(const QString &value) { PARLIVO_PUBLISH(m_editableSourceText, value, editableSourceTextChanged); }
void ToneBarManager::setTranslatedText(const QString &value) { PARLIVO_PUBLISH(m_translatedText, value, translatedTextChanged); }
void ToneBarManager::setSelectedTargetLanguage(const TranslationLanguage &value) { PARLIVO_PUBLISH(m_selectedTargetLanguage, value, selectedTargetLanguageChanged); }
void ToneBarManager::setIsTranslating(bool value) { PARLIVO_PUBLISH(m_isTranslating, value, isTranslatingChanged); }
void ToneBarManager::setShowLanguageDropdown(bool value) { PARLIVO_PUBLISH(m_showLanguageDropdown, value, showLanguageDropdownChanged); }

#undef PARLIVO_PUBLISH
