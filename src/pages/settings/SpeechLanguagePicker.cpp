/*
 * Provides the speech language chooser: helpers that build a flag from a country code, filter
 * languages by search text and test once whether any font draws flags, plus a row widget per
 * language and the dialog that lists them. The dialog builds one row and one divider for each
 * supported language up front and never rebuilds them. Typing in the search field only hides and
 * shows rows and dividers through applyFilter. The current choice is read from and written to the
 * caller's ValueBinding. Choosing a row writes the code, marks that row selected and accepts the
 * dialog.
 */
#include "pages/settings/SpeechLanguagePicker.h"

#include "platform/widgets/AccessibleCheckable.h"
#include "platform/widgets/SymbolView.h"
#include "pages/SheetHeader.h"
#include "pages/SymbolButton.h"
#include "platform/AppAccentColor.h"
#include "platform/widgets/SheetSize.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRawFont>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace parlivo;
using style::TextStyle;

namespace parlivo {

QString flagEmoji(const QString &countryCode)
{
    QString flag;
    // Each scalar is shifted by the same offset after upper-casing, so lowercase codes work too:
    // 'G' (71) becomes 71 + 127397 = 0x1F1EC, the value canDrawFlagEmoji probes for.
    for (char32_t scalar : countryCode.toUpper().toUcs4()) {
        const char32_t shifted = scalar + 127397;
        // Shifted values beyond 0x10FFFF or inside the surrogate block are not valid Unicode
        // scalar values, so those scalars are skipped instead of producing broken text.
        const bool valid = shifted <= 0x10FFFF && !(shifted >= 0xD800 && shifted <= 0xDFFF);
        if (valid)
            flag += QString::fromUcs4(&shifted, 1);
    }
    // An empty result, for example from an empty country code, returns a fixed fallback string
    // instead of nothing.
    return flag.isEmpty() ? QString::fromUtf8("\xF0\x9F\x8F\xB3\xEF\xB8\x8F") : flag;
}

QList<SpeechLanguage> filteredLanguages(const QList<SpeechLanguage> &languages, const QString &searchText)
{
    // An empty search returns the list unchanged, in its original order.
    if (searchText.isEmpty())
        return languages;
    // Both sides are lowercased with the default locale, so matching ignores case. A language
    // matches if its name, native name or code contains the text, and the results keep their input
    // order. For example, "DE" becomes "de" and matches a code "de" or any name containing "de".
    const QLocale locale;
    const QString needle = locale.toLower(searchText);
    const auto contains = [&](const QString &haystack) { return locale.toLower(haystack).contains(needle); };
    QList<SpeechLanguage> found;
    for (const SpeechLanguage &language : languages)
        if (contains(language.name) || contains(language.nativeName) || contains(language.code))
            found << language;
    return found;
}

bool canDrawFlagEmoji()
{
    // The static local is initialised once, on the first call, as C++ guarantees. The scan over
    // every installed font family therefore runs only once per process, and fonts added later are
    // not seen.
    static const bool drawable = [] {
        const char32_t regionalIndicatorG = 0x1F1EC;
        // This returns true at the first family whose raw font has a glyph for the regional
        // indicator; if no family has one, the result is false.
        for (const QString &family : QFontDatabase::families())
            if (QRawFont::fromFont(QFont(family)).supportsCharacter(uint(regionalIndicatorG)))
                return true;
        return false;
    }();
    return drawable;
}

}  // namespace parlivo

namespace {

// Without a font for flags the country's letters are shown in a small outlined tag instead.
QWidget *flagMarker(const SpeechLanguage &language, const QString &flag, QWidget *parent)
{
    if (canDrawFlagEmoji()) {
        auto *label = style::label(flag, TextStyle::title, style::primaryLabel(), parent);
        label->setObjectName("flag");
        label->setAlignment(Qt::AlignCenter);
        return label;
    }
    // The fallback shows the upper-cased country code in a fixed 28 by 20 outlined tag.
    auto *label = style::label(language.countryCode.toUpper(), TextStyle::caption, style::secondaryLabel(), parent);
    label->setObjectName("flag");
    label->setFont(style::font(TextStyle::caption, QFont::DemiBold));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(28, 20);
    label->setStyleSheet(QString("QLabel { border: 1px solid %1; border-radius: 4px; }")
                             .arg(style::css(style::withOpacity(style::gray(), 0.6))));
    return label;
}

}  // namespace

LanguageRow::LanguageRow(const SpeechLanguage &language, bool isSelected, std::function<void()> action,
                         QWidget *parent)
    : ChromelessButton(parent), m_language(language)
{
    // The object name includes the code so each row can be found by name, for example
    // "languageRow_auto".
    setObjectName("languageRow_" + language.code);
    setAccessibleName(language.name);
    // Checked marks the current choice for screen readers; a click (or a screen reader's Toggle) chooses,
    // it does not toggle.
    setCheckable(true);
    parlivo::clickOnAccessibleToggle(this, staticMetaObject, QAccessible::RadioButton);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);

    auto *marker = new QWidget(this);
    marker->setFixedSize(40, 30);
    auto *markerLayout = new QHBoxLayout(marker);
    markerLayout->setContentsMargins(0, 0, 0, 0);
    // The "auto" entry gets a symbol instead of a flag. markerSymbol() then reports that symbol,
    // and m_markerText stays empty.
    if (language.code == "auto") {
        m_markerSymbol = new SymbolView("line.3.horizontal", 17, style::secondaryLabel(), marker);
        markerLayout->addWidget(m_markerSymbol, 0, Qt::AlignCenter);
    } else {
        m_markerText = flagEmoji(language.countryCode);
        markerLayout->addWidget(flagMarker(language, m_markerText, marker), 0, Qt::AlignCenter);
    }
    layout->addWidget(marker);

    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    m_name = style::label(language.name, TextStyle::body, style::primaryLabel(), this);
    m_name->setObjectName("name");
    auto *native = style::label(language.nativeName, TextStyle::caption, style::secondaryLabel(), this);
    native->setObjectName("nativeName");
    names->addWidget(m_name);
    names->addWidget(native);
    layout->addLayout(names, 1);

    m_check = new SymbolView("checkmark", 13, appAccentColor(), this);
    m_check->setObjectName("checkmark");
    layout->addWidget(m_check);

    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    // This is called last, after m_name and m_check exist, because setSelected touches both.
    setSelected(isSelected);
}

QString LanguageRow::markerSymbol() const
{
    return m_markerSymbol ? m_markerSymbol->symbol() : QString();
}

void LanguageRow::setSelected(bool selected)
{
    m_isSelected = selected;
    // The checked state mirrors selection for screen readers. Because the row is checkable, a
    // click flips it first. choose() then sets every row, so clicking the already selected row
    // leaves it checked.
    setChecked(selected);
    m_name->setFont(style::font(TextStyle::body, selected ? QFont::DemiBold : QFont::Normal));
    m_check->setVisible(selected);
    // Radius 0 keeps the highlight square so it meets the neighbouring rows and dividers edge to
    // edge.
    setFill(selected ? style::withOpacity(appAccentColor(), 0.1) : QColor(Qt::transparent), 0);
}

LanguagePickerSheet::LanguagePickerSheet(ValueBinding<QString> selectedCode, QWidget *parent)
    : QDialog(parent), m_selectedCode(std::move(selectedCode))
{
    setObjectName("languagePickerSheet");
    setWindowTitle("Choose Language");
    setWindowModality(Qt::WindowModal);
    setSheetSize(this, QSize(kWidth, kHeight));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_close = addSheetHeader(this, layout, "Choose Language", QMargins(16, 16, 16, 16));

    auto *searchBar = new QFrame(this);
    searchBar->setObjectName("searchBar");
    searchBar->setStyleSheet(QString("QFrame#searchBar { background: %1; border-radius: 10px; }")
                                 .arg(style::css(style::controlBackground())));
    auto *searchRow = new QHBoxLayout(searchBar);
    searchRow->setContentsMargins(10, 10, 10, 10);
    searchRow->addWidget(new SymbolView("magnifyingglass", 14, style::secondaryLabel(), searchBar));
    m_search = new QLineEdit(searchBar);
    m_search->setObjectName("searchField");
    m_search->setPlaceholderText("Search languages...");
    m_search->setAccessibleName("Search languages");
    m_search->setFrame(false);
    m_search->setStyleSheet("QLineEdit { background: transparent; }");
    searchRow->addWidget(m_search, 1);
    auto *clear = symbolButton("xmark.circle.fill", "Clear search", 14, style::secondaryLabel(), searchBar);
    clear->setObjectName("clearButton");
    m_clear = clear;
    // Clearing the field emits textChanged, which reruns applyFilter and hides this button again.
    connect(clear, &QAbstractButton::clicked, this, [this] { m_search->clear(); });
    searchRow->addWidget(clear);
    auto *searchHolder = new QHBoxLayout;
    searchHolder->setContentsMargins(16, 0, 16, 10);
    searchHolder->addWidget(searchBar);
    layout->addLayout(searchHolder);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QString("color: %1;").arg(style::css(style::withOpacity(style::gray(), 0.3))));
    layout->addWidget(divider);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName("languageList");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The vertical bar is always shown, so the rows' width does not change when filtering changes
    // the list's height.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *list = new QWidget(scroll);
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    // The code is read once here for the initial selection. Without a getter, no row starts
    // selected.
    const QString current = m_selectedCode.get ? m_selectedCode.get() : QString();
    for (const SpeechLanguage &language : supportedLanguages()) {
        // The language is captured by value, so each row's action chooses its own entry.
        auto *row = new LanguageRow(language, language.code == current, [this, language] { choose(language); }, list);
        listLayout->addWidget(row);
        // m_rows and m_dividers are appended together, so index i in each refers to the same
        // language; applyFilter and hasDividerBelow rely on this.
        m_rows << row;
        auto *rowDivider = new QWidget(list);
        auto *dividerLayout = new QHBoxLayout(rowDivider);
        dividerLayout->setContentsMargins(60, 0, 0, 0);
        auto *line = new QFrame(rowDivider);
        line->setFixedHeight(1);
        line->setStyleSheet(QString("background: %1;").arg(style::css(style::withOpacity(style::gray(), 0.3))));
        dividerLayout->addWidget(line);
        listLayout->addWidget(rowDivider);
        m_dividers << rowDivider;
    }
    listLayout->addStretch();
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);

    connect(m_search, &QLineEdit::textChanged, this, &LanguagePickerSheet::applyFilter);
    // This runs once so the dividers and the clear button start in the right state before any
    // typing.
    applyFilter();
    // Focus starts in the search field, so typing filters the list at once.
    m_search->setFocus();
}

QString LanguagePickerSheet::searchText() const
{
    return m_search->text();
}

void LanguagePickerSheet::setSearchText(const QString &text)
{
    m_search->setText(text);
}

QList<SpeechLanguage> LanguagePickerSheet::filteredLanguages() const
{
    return parlivo::filteredLanguages(supportedLanguages(), searchText());
}

void LanguagePickerSheet::applyFilter()
{
    const QList<SpeechLanguage> shown = filteredLanguages();
    // The last shown language loses its divider, so the filtered list has no line under its final
    // row. An empty result leaves lastCode empty, and every divider hides because visible is
    // false.
    const QString lastCode = shown.isEmpty() ? QString() : shown.last().code;
    const QString current = m_selectedCode.get ? m_selectedCode.get() : QString();
    for (int i = 0; i < m_rows.size(); ++i) {
        LanguageRow *row = m_rows.at(i);
        // Membership is tested by SpeechLanguage equality against the freshly filtered copy.
        const bool visible = shown.contains(row->language());
        row->setVisible(visible);
        // The selection is read from the binding again on every filter pass, so a change made
        // elsewhere shows up after the next keystroke.
        row->setSelected(row->language().code == current);
        m_dividers.at(i)->setVisible(visible && row->language().code != lastCode);
    }
    m_clear->setVisible(!searchText().isEmpty());
}

QList<LanguageRow *> LanguagePickerSheet::visibleRows() const
{
    QList<LanguageRow *> rows;
    // isHidden reflects only the row's own setVisible calls. It therefore works before the sheet
    // is shown, when isVisible would be false for every row.
    for (LanguageRow *row : m_rows)
        if (!row->isHidden())
            rows << row;
    return rows;
}

LanguageRow *LanguagePickerSheet::row(const QString &code) const
{
    for (LanguageRow *row : m_rows)
        if (row->language().code == code)
            return row;
    return nullptr;
}

bool LanguagePickerSheet::hasDividerBelow(const QString &code) const
{
    // An unknown code returns false, as does a row whose divider applyFilter hid.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i)->language().code == code)
            return !m_dividers.at(i)->isHidden();
    return false;
}

void LanguagePickerSheet::choose(const SpeechLanguage &language)
{
    // The code is written through the binding first. Without a setter the choice is only shown,
    // and the dialog still accepts.
    if (m_selectedCode.set)
        m_selectedCode.set(language.code);
    for (LanguageRow *row : std::as_const(m_rows))
        row->setSelected(row->language().code == language.code);
    // accept() emits finished, which SettingsView uses to forget and delete the sheet and to
    // refresh its language row.
    accept();
}
