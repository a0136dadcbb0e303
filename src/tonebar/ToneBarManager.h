#pragma once

#include "tonebar/ExpansionMode.h"
#include "tonebar/ToneBarLocalModel.h"
#include "llm/ToneOption.h"
#include "tonebar/TranslationLanguage.h"

#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class KeyablePanel;
class ToneBarServerRequests;
class ToneBarView;
struct ToneBarServerReply;

// The controller of the floating tone bar shown after each dictation: it owns the panel, holds every value
// the bar's views draw (each with a ...Changed signal) and carries out the bar's actions. Rewriting and
// translation run on the local model when the user has not chosen the server and the model is loaded,
// otherwise (and once after a local failure) on the service's server. Copies go to the clipboard only on
// request. Main thread only.
//
// Every request remembers the showing of the bar, the opening of the panel it was asked from, the source
// text and the tone or target language it was made for. A reply for anything but the current showing, panel,
// source text and target is dropped (with a log line): closing a panel or switching to the other one
// abandons its running requests, and reopening it doesn't bring them back. Of several translations only the
// latest counts; a tone's spinner stops with that request's own reply. Rewrites and translations always
// belong to the current source text: changing it drops them. A rewrite with no text for the clicked tone
// fails like any other. Every request also remembers the user id it was made for: once another user id has
// taken over, its spinner or progress stops and its result is dropped, local or from the server, also when
// the first user id is back by the time it comes.
class ToneBarManager : public QObject
{
    Q_OBJECT
public:
    using ToneTexts = QMap<ToneOption, QString>;

    struct Dependencies
    {
        std::function<bool()> useCloudAI;                      // read at each request
        std::unique_ptr<ToneBarLocalModel> localModel;         // may be null: no local model
        std::function<QString()> userId;                       // read by the server requests
        std::unique_ptr<ToneBarServerRequests> server;
        std::function<void(const QString &)> copyToClipboard;  // puts plain text on the clipboard
    };

    // Settings, user session, local model and clipboard of the app; the service at serviceBaseAddress().
    static ToneBarManager &shared();

    explicit ToneBarManager(Dependencies dependencies, QObject *parent = nullptr);
    ~ToneBarManager() override;

    // Published state.
    bool isVisible() const { return m_isVisible; }
    QString originalText() const { return m_originalText; }
    QPointF currentPosition() const { return m_currentPosition; }  // global coordinates, y downwards
    ExpansionMode expansionMode() const { return m_expansionMode; }
    std::optional<ToneOption> loadingTone() const { return m_loadingTone; }
    std::optional<ToneOption> expandedTone() const { return m_expandedTone; }
    ToneTexts toneTexts() const { return m_toneTexts; }
    QString toneText(ToneOption tone) const { return m_toneTexts.value(tone); }  // empty: no text
    QString editableSourceText() const { return m_editableSourceText; }
    QString translatedText() const { return m_translatedText; }
    TranslationLanguage selectedTargetLanguage() const { return m_selectedTargetLanguage; }
    bool isTranslating() const { return m_isTranslating; }
    bool showLanguageDropdown() const { return m_showLanguageDropdown; }
    // The tone whose last rewrite request failed, and the message shown for it ("Rephrase failed: ...").
    std::optional<ToneOption> failedTone() const { return m_failedTone; }
    QString rewriteFailure() const { return m_rewriteFailure; }

    // Written by the views: the edited source text, and the language grid's open state.
    void setEditableSourceText(const QString &text);
    void setShowLanguageDropdown(bool show);

    // The panel and the view inside it while the bar is shown, else null.
    KeyablePanel *toneBarWindow() const;
    ToneBarView *hostingView() const;
    // The service's address followed by "/Brindlecove/php/".
    QString baseURL() const;

    // Shows the bar for `text` (the dictation loop passes the inserted text, (0, 0) and true): 50 px above
    // the pointer when useMouseLocation, else at `position`. The panel appears one event-loop turn later.
    void showToneBar(const QString &text, const QPointF &position, bool useMouseLocation);
    void hideToneBar();
    // Hides the bar one event-loop turn later (the close button).
    void closeToneBar();
    void createPanel();
    void resizePanel(bool expanded, bool translateMode, bool rephraseMode, bool dropdownOpen, bool toneExpanded);
    void selectTargetLanguage(const TranslationLanguage &language);
    void toggleRephrase();
    void toggleTranslate();
    // A tone button: expands cached text, copies the expanded tone's text, or fetches all six rewrites.
    void selectTone(ToneOption tone);
    void fetchToneOptions(const QString &text, ToneOption tone);
    void copyToneText(ToneOption tone);
    void copyTranslatedText();
    void translate();
    void collapseExpansion();
    // The session's user id may have changed: the requests made for another one stop showing progress, and
    // their results will be dropped. (shared() has it called on every change of the session's id.)
    void dropRequestsOfOtherUsers();

    static QString rewriteFailurePrefix() { return QStringLiteral("Rephrase failed: "); }
    // The reason shown when a rewrite came back without text for the clicked tone.
    static QString emptyRewriteReason() { return QStringLiteral("Empty response"); }
    // The reason shown when no request can be made (no user id from the service yet).
    static QString serviceUnavailableReason() { return QStringLiteral("Service unavailable"); }

signals:
    void isVisibleChanged();
    void originalTextChanged();
    void currentPositionChanged();
    void expansionModeChanged();
    void loadingToneChanged();
    void expandedToneChanged();
    void toneTextsChanged();
    void editableSourceTextChanged();
    void translatedTextChanged();
    void selectedTargetLanguageChanged();
    void isTranslatingChanged();
    void showLanguageDropdownChanged();
    void rewriteFailureChanged();

private:
    // What a request was made for.
    struct RewriteRequest
    {
        quint64 id = 0;
        quint64 showing = 0;
        quint64 panel = 0;
        QString source;
        ToneOption tone = ToneOption::grammar;
        QString userId;  // the session's when asked; empty when it had none yet
        quint64 userGeneration = 0;
    };
    struct TranslationRequest
    {
        quint64 id = 0;
        quint64 showing = 0;
        quint64 panel = 0;
        QString source;  // trimmed
        TranslationLanguage target;
        QString userId;
        quint64 userGeneration = 0;
    };

    void fetchToneOptionsFromServer(const RewriteRequest &asked);
    void applyLocalToneOptions(const std::optional<ToneTexts> &result, const RewriteRequest &request);
    void handleToneOptionsResponse(const ToneBarServerReply &reply, const RewriteRequest &request);
    void applyToneOptions(const RewriteRequest &request, const std::optional<ToneTexts> &texts,
                          const QString &failure);
    // True when `request` is for the current showing, panel and text; otherwise logs why it is dropped.
    bool acceptRewrite(const RewriteRequest &request);
    void stopLoadingFor(const RewriteRequest &request);

    void translateViaServer(const TranslationRequest &asked);
    void applyLocalTranslation(const std::optional<QString> &result, const TranslationRequest &request);
    void handleTranslationResponse(const ToneBarServerReply &reply, const TranslationRequest &request);
    // True when `request` is the latest translation and still for the current text and target; a stale
    // one is logged.
    bool acceptTranslation(const TranslationRequest &request);
    void finishTranslation(const TranslationRequest &request, const QString &text);

    // Drops the rewrites, failure, translation and running requests that belong to another source text or
    // target language than the current ones.
    void dropResultsOfOtherInput();
    bool useLocalModel() const;
    QString currentUserId() const;
    // Counts a change of the session's id from one to another (a first id is no change).
    void noteUserId();
    // False when another user id has taken over since a request of `userGeneration` was made.
    bool isForCurrentUser(quint64 userGeneration);
    QRect screenAreaForPanel() const;
    void releasePanel();
    void setRewriteFailure(std::optional<ToneOption> tone, const QString &message);

    void setIsVisible(bool value);
    void setOriginalText(const QString &value);
    void setCurrentPosition(const QPointF &value);
    void setExpansionMode(ExpansionMode value);
    void setLoadingTone(std::optional<ToneOption> value);
    void setExpandedTone(std::optional<ToneOption> value);
    void setToneTexts(const ToneTexts &value);
    void setTranslatedText(const QString &value);
    void setSelectedTargetLanguage(const TranslationLanguage &value);
    void setIsTranslating(bool value);

    Dependencies m_deps;

    bool m_isVisible = false;
    QString m_originalText;
    QPointF m_currentPosition;
    ExpansionMode m_expansionMode = ExpansionMode::none;
    std::optional<ToneOption> m_loadingTone;
    std::optional<ToneOption> m_expandedTone;
    ToneTexts m_toneTexts;
    QString m_editableSourceText;
    QString m_translatedText;
    TranslationLanguage m_selectedTargetLanguage;
    bool m_isTranslating = false;
    bool m_showLanguageDropdown = false;

    std::optional<ToneOption> m_failedTone;
    QString m_rewriteFailure;
    QString m_rewriteFailureSource;

    QPoint m_screenAnchor;          // the pointer (or the given position): the panel opens on its screen
    quint64 m_showing = 0;          // counts showings of the bar
    quint64 m_panelOpening = 0;     // counts changes of the open panel
    quint64 m_lastRequestId = 0;
    QString m_knownUserId;          // the session's id as last seen
    quint64 m_userGeneration = 0;   // counts the changes from one user id to another
    RewriteRequest m_loadingRequest;   // the request the spinner of loadingTone waits for (id 0: none)
    quint64 m_latestRewrite = 0;       // only the latest rewrite expands its tone
    TranslationRequest m_runningTranslation;  // the latest translation while it runs (id 0: none)
    QString m_toneTextsSource;      // the source text the rewrites were made from
    QString m_translationSource;    // the trimmed source and the target of translatedText
    QString m_translationTargetId;

    QPointer<KeyablePanel> m_toneBarWindow;
    QPointer<ToneBarView> m_hostingView;
};
