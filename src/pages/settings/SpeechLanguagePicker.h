#pragma once

#include "pages/ValueBinding.h"
#include "pages/ViewStyle.h"
#include "settings/SpeechLanguage.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QVBoxLayout;
class SymbolView;

namespace parlivo {

// The pair of regional indicator symbols a platform draws as the country's flag: every scalar of the
// upper-cased code shifted by 127397 (invalid results skipped); "🏳️" when nothing is left.
QString flagEmoji(const QString &countryCode);

// Entries whose name, native name or code contains searchText, ignoring letter case by the current locale's
// rules (marks count); all of them for an empty search. The text is used as typed.
QList<SpeechLanguage> filteredLanguages(const QList<SpeechLanguage> &languages, const QString &searchText);

// Whether some installed font draws regional indicator symbols (flags).
bool canDrawFlagEmoji();

}  // namespace parlivo

// One language: its flag (a list symbol for automatic detection), English and native name, and a check mark
// when it is the current choice.
class LanguageRow : public ChromelessButton
{
    Q_OBJECT
public:
    LanguageRow(const SpeechLanguage &language, bool isSelected, std::function<void()> action,
                QWidget *parent = nullptr);

    const SpeechLanguage &language() const { return m_language; }
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);
    // The flag text drawn as the marker; empty for automatic detection (drawn as a symbol).
    QString markerText() const { return m_markerText; }
    QString markerSymbol() const;

protected:
    // The check follows the choice only, never a click.
    void nextCheckState() override {}

private:
    SpeechLanguage m_language;
    bool m_isSelected = false;
    QString m_markerText;
    SymbolView *m_markerSymbol = nullptr;
    QLabel *m_name;
    SymbolView *m_check;
};

// The modal sheet in which the speech language is chosen from the table, with a search field. Choosing a
// row writes its code through the binding and closes the sheet; the close button changes nothing.
class LanguagePickerSheet : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 500;

    explicit LanguagePickerSheet(ValueBinding<QString> selectedCode, QWidget *parent = nullptr);

    QString searchText() const;
    void setSearchText(const QString &text);
    QList<SpeechLanguage> filteredLanguages() const;

    // The rows shown now, in order.
    QList<LanguageRow *> visibleRows() const;
    LanguageRow *row(const QString &code) const;
    // Whether a divider is drawn below the row.
    bool hasDividerBelow(const QString &code) const;
    QWidget *clearButton() const { return m_clear; }
    QWidget *closeButton() const { return m_close; }

    void choose(const SpeechLanguage &language);

private:
    void applyFilter();

    ValueBinding<QString> m_selectedCode;
    QLineEdit *m_search;
    QWidget *m_clear;
    QWidget *m_close;
    QList<LanguageRow *> m_rows;
    QList<QWidget *> m_dividers;
};
