// Recordings brought back from a backup with `cp -a`: files made just now whose names hold when they were
// recorded. The library and the detail show them at those times.
#include "pages/recordings/RecordingDetailView.h"
#include "pages/recordings/RecordingLibrary.h"

#include "RecordingsTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

using namespace recordings;
using recordingstest::Store;

namespace {

TEST(RestoredRecordings, AreListedUnderTheirOwnDaysNewestFirstAndShownAtTheirTimes)
{
    const QDate today = QDate::currentDate();
    const QDateTime recorded[] = {QDateTime(today.addDays(-3), QTime(9, 30)), QDateTime(today.addDays(-1), QTime(18, 0)),
                                  QDateTime(today.addDays(-1), QTime(8, 15)), QDateTime(today, QTime(0, 1))};
    QTemporaryDir backup;
    {
        Store original;
        for (const QDateTime &when : recorded)
            original.record(when, 0.25, QString("Said at ") + when.toString(Qt::ISODate));
        ASSERT_EQ(QProcess::execute("cp", {"-a", original.docs.path() + "/Parlivo", backup.path()}), 0);
    }

    // Restored one by one, oldest last, so the copies' own dates run against the names.
    Store restored;
    const QString recordings = restored.recorder->recordingsDirectory();
    const QString metadata = restored.recorder->metadataDirectory();
    for (int i = 3; i >= 0; --i) {
        const QString base = "recording_" + QString::number(recorded[i].toSecsSinceEpoch());
        for (const auto &[folder, file] : {std::pair{QString("recordings"), base + ".wav"},
                                           {QString("recordings"), base + ".txt"}, {QString("metadata"), base + ".json"}})
            ASSERT_EQ(QProcess::execute("cp", {"-a", backup.path() + "/Parlivo/" + folder + "/" + file,
                                               (folder == "metadata" ? metadata : recordings) + "/" + file}),
                      0);
        QThread::msleep(20);
    }
    restored.reopen();

    const QList<RecordingGroup> groups = groupedRecordings(*restored.recorder, {});
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].dateString(), "Today");
    EXPECT_EQ(groups[1].dateString(), "Yesterday");
    EXPECT_EQ(groups[2].date, recorded[0].date().startOfDay());
    QList<QDateTime> listed;
    for (const RecordingGroup &group : groups)
        for (const EnhancedRecording &entry : group.recordings)
            listed << entry.date;
    EXPECT_EQ(listed, (QList<QDateTime>{recorded[3], recorded[1], recorded[2], recorded[0]}));

    // The detail of the one from three days ago: its own date under its text.
    const EnhancedRecording oldest = groups[2].recordings.first();
    EXPECT_EQ(oldest.displayTitle(), "Said at " + recorded[0].toString(Qt::ISODate));
    RecordingDetailView detail(oldest, restored.recorder.get(), &restored.output);
    detail.show();
    QApplication::processEvents();
    auto *date = detail.findChild<QLabel *>("detailDate");
    ASSERT_TRUE(date);
    EXPECT_EQ(date->text(), QLocale().toString(recorded[0], "MMM d, yyyy HH:mm"));
}

}  // namespace
