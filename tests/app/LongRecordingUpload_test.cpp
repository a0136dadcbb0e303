// The long recording as the main window's pages run it: "Auto Upload" flipped on the settings page decides
// whether Stop & Save on the sheet, opened from the recordings page, sends the audio to the service.
#include "dictation/PermissionHelper.h"
#include "llm/LLMInferenceEngine.h"
#include "llm/LocalLLMService.h"
#include "llm/ModelDownloadManager.h"
#include "pages/SymbolButton.h"
#include "pages/recordings/RecordingsStyle.h"
#include "pages/recordings/LongRecordingView.h"
#include "pages/recordings/RecordingsView.h"
#include "pages/settings/SettingsRows.h"
#include "pages/settings/SettingsView.h"

#include "pages/recordings/RecordingsTestSupport.h"
#include "support/FakeDesktop.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(LongRecordingUpload, StopAndSaveSendsTheAudioOnlyWithAutoUploadOn)
{
    recordingstest::Services s;
    testutil::FakeAccessibilityStatus status;
    testutil::FakeUrlOpener opener;
    PermissionHelper permissions(&status, &opener);
    QTemporaryDir models;
    LLMInferenceEngine engine;
    const auto locations = parlivo::ModelLocations::fixed(models.filePath("bundled"), models.filePath("downloaded"));
    LocalLLMService llm(engine, locations);
    ModelDownloadManager downloads(llm, locations, s.server.baseAddress());
    SettingsView settingsPage(*s.settings, permissions, downloads, llm, nullptr, false);
    settingsPage.show();

    std::optional<EnhancedRecording> selected;
    RecordingsServices services{s.recorder.get(), s.transcriber.get(), s.settings.get(), s.session.get(),
                                s.network.get(), &s.output};
    RecordingsView recordingsPage(services, RecordingSelection{[&] { return selected; },
                                                               [&](const std::optional<EnhancedRecording> &e) { selected = e; }});
    recordingsPage.resize(1000, 700);
    recordingsPage.show();
    QApplication::processEvents();

    const auto uploads = [&] { return int(s.server.requestsTo("upload_sound_text.php").size()); };
    // Opens the sheet from the page, records a second, Stop & Save: the recording once the sheet has closed.
    const auto recordLong = [&]() -> QString {
        QTest::mouseClick(recordingsPage.longRecordingButton(), Qt::LeftButton);
        LongRecordingView *sheet = recordingsPage.longRecordingSheet();
        EXPECT_NE(sheet, nullptr);
        if (!sheet)
            return {};
        QPointer<LongRecordingView> open(sheet);
        QTest::mouseClick(sheet->startButton(), Qt::LeftButton);
        s.input.pushConstant(2000, 16000);
        testutil::spin(LongRecordingView::kClickGuardMs + 50);
        const QString url = sheet->controller().recordingURL();
        QTest::mouseClick(sheet->stopButton(), Qt::LeftButton);
        EXPECT_TRUE(testutil::waitUntil([&] { return open.isNull() || !open->isVisible(); }, 15000));
        return url;
    };

    testutil::LogCapture log;
    ASSERT_FALSE(settingsPage.autoUploadRow()->isOn()) << "off as it comes";
    const QString kept = recordLong();
    EXPECT_EQ(recordingstest::readFile(recordingstest::sidePath(kept, "txt")), "Hello from the fake whisper.");
    EXPECT_TRUE(QFileInfo::exists(kept));
    // The sheet closes only once an upload has ended: none was asked for.
    EXPECT_EQ(uploads(), 0);
    EXPECT_TRUE(log.hasLine("☁️ Auto Upload is off: the long recording stays on this machine"));

    // At once, before the closed sheet is deleted: the button opens a new one.
    QTest::mouseClick(settingsPage.autoUploadRow()->toggle(), Qt::LeftButton);
    ASSERT_TRUE(s.settings->autoUploadEnabled());
    const QString sent = recordLong();
    ASSERT_EQ(uploads(), 1);
    EXPECT_TRUE(s.server.requestsTo("upload_sound_text.php")[0].body.contains(QFileInfo(sent).fileName().toUtf8()));
    EXPECT_TRUE(log.contains("✅ Uploaded long recording: "));
}

}  // namespace
