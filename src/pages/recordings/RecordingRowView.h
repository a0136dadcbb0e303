#pragma once

#include "pages/recordings/RecordingLibrary.h"

#include <QAbstractButton>
#include <QDialog>
#include <QStyledItemDelegate>
#include <QUuid>

#include <functional>

class AudioRecorder;
class QLineEdit;
class QPushButton;

// The header bar of one day: chevron, the day, the number of its entries and a pencil mark, on the accent
// colour. A press anywhere on the bar toggles the day.
class DateHeaderView : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kSideMargin = 16;  // the list's margin left and right
    static constexpr int kGap = 6;          // half the space between items of the list

    DateHeaderView(QWidget *parent = nullptr);

    void setHeader(const QString &dateString, qint64 count, bool isExpanded);
    QString dateString() const { return m_dateString; }
    qint64 count() const { return m_count; }
    bool isExpanded() const { return m_isExpanded; }

    // The height of a header item of the list (gaps included).
    static int itemHeight();
    // The pressable bar inside an item rectangle.
    static QRect barRect(const QRect &itemRect);
    static void paintHeader(QPainter &painter, const QRect &itemRect, const QString &dateString, qint64 count,
                            bool isExpanded);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QString m_dateString;
    qint64 m_count = 0;
    bool m_isExpanded = true;
};

// Draws the library's rows (day headers and entries) and turns presses on them into requests.
class RecordingRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    struct RowGeometry
    {
        QRect card;                 // the row's rounded rectangle
        QRect content;              // inside the card's padding
        std::optional<QRect> edit;  // store entries only
        QRect share;
        std::optional<QRect> remove;  // while the pointer is over the row
    };

    explicit RecordingRowDelegate(AudioRecorder *recorder, QObject *parent = nullptr);

    void setSelectedId(const QUuid &id) { m_selectedId = id; }
    QUuid selectedId() const { return m_selectedId; }
    AudioRecorder *recorder() const { return m_recorder; }
    void setHoveredRow(int row) { m_hoveredRow = row; }
    int hoveredRow() const { return m_hoveredRow; }

    static RowGeometry rowGeometry(const QRect &itemRect, const EnhancedRecording &entry, bool hovering);
    static int entryItemHeight();

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

signals:
    void selectRequested(const EnhancedRecording &entry);
    void shareRequested(const EnhancedRecording &entry);
    void deleteRequested(const EnhancedRecording &entry);
    void editTitleRequested(const EnhancedRecording &entry);
    void toggleRequested(const QDateTime &day);

private:
    void paintEntry(QPainter &painter, const QStyleOptionViewItem &option, const EnhancedRecording &entry,
                    bool hovering) const;

    AudioRecorder *m_recorder;
    QUuid m_selectedId;
    int m_hoveredRow = -1;
    mutable int m_headerHeight = -1;
    mutable int m_entryHeight = -1;
};

// The modal sheet in which a recording's title is typed. It neither stores nor closes anything itself:
// Save and Cancel call their callbacks.
class EditTitleSheet : public QDialog
{
    Q_OBJECT
public:
    EditTitleSheet(const QString &title, std::function<void(const QString &)> onSave, std::function<void()> onCancel,
                   QWidget *parent = nullptr);

    QString title() const;
    QLineEdit *field() const { return m_field; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QLineEdit *m_field;
    QPushButton *m_cancel;
    QPushButton *m_save;
};
