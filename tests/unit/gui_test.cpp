#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <thread>

#include "fakes.h"
#include "qt_application.h"
#include "ui/audio_monitor_gui.h"
#include "ui/qt_window.h"

namespace {

class GuiTest : public WithQtApplication, public fakes::FakeServicesTest {
protected:
    GuiTest() {
        gui = std::make_unique<AudioMonitorGUI>(&root);
        console = root.findChild<QPlainTextEdit*>("console");
    }
    QString text() const { return console->toPlainText(); }
    QColor colourAt(int position) const {
        QTextCursor cursor(console->document());
        cursor.setPosition(position + 1);
        return cursor.charFormat().foreground().color();
    }

    QWidget root;
    std::unique_ptr<AudioMonitorGUI> gui;
    QPlainTextEdit* console = nullptr;
};

TEST_F(GuiTest, TheWindowIsBuiltAt1000By600CentredWithItsTitle) {
    const QRect screen = QApplication::primaryScreen()->geometry();
    EXPECT_EQ(root.size(), QSize(1000, 600));
    EXPECT_EQ(root.pos(), QPoint(screen.width() / 2 - 500, screen.height() / 2 - 300));
    EXPECT_EQ(root.windowTitle(), "Clerivo - https://www.clerivo.example");
    EXPECT_TRUE(std::filesystem::exists(dataDir() / "ClerivoIcon.ico"));
}

TEST_F(GuiTest, LogPrefixesTheTimeAndColoursEachPart) {
    gui->log("Coordinates Found.", "success");
    static const QRegularExpression line("^\\[\\d\\d:\\d\\d:\\d\\d\\] Coordinates Found.\n$");
    EXPECT_TRUE(line.match(text()).hasMatch()) << text().toStdString();
    EXPECT_EQ(colourAt(0), QColor("#6c7086"));
    EXPECT_EQ(colourAt(12), QColor("#a6e3a1"));
}

TEST_F(GuiTest, LogColoursEveryTagAndUnknownOnesInTheConsoleColour) {
    const std::pair<const char*, const char*> tags[] = {
        {"title", "#8F00FF"}, {"info", "#89dceb"}, {"success", "#a6e3a1"},
        {"warning", "#FF0000"}, {"error", "#f38ba8"}, {"shouting", "#cdd6f4"}};
    for (auto [tag, colour] : tags) {
        console->clear();
        gui->log("x", tag);
        EXPECT_EQ(colourAt(11), QColor(colour)) << tag;
    }
}

TEST_F(GuiTest, LinesBreaksAndEmptyMessages) {
    gui->log("one\ntwo");
    gui->log("");
    QStringList lines = text().split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith("] one"));
    EXPECT_EQ(lines[1], "two");
    EXPECT_TRUE(lines[2].startsWith("[") && lines[2].endsWith("] "));
}

TEST_F(GuiTest, LogAppendsAtTheEndWhateverTheUserDid) {
    gui->log("first");
    QTextCursor cursor(console->document());
    cursor.setPosition(0);
    console->setTextCursor(cursor);
    console->insertPlainText("typed");
    console->moveCursor(QTextCursor::Start);
    gui->log("second");
    EXPECT_TRUE(text().startsWith("typed["));
    EXPECT_TRUE(text().endsWith("] second\n"));
}

TEST_F(GuiTest, UpdateStatusShowsTheCircleAndColour) {
    auto* status = root.findChild<QLabel*>("status_label");
    EXPECT_EQ(status->text(), QString::fromUtf8("\u25CF MONITORING"));
    gui->update_status("INITIALIZING", "#89dceb");
    EXPECT_EQ(status->text(), QString::fromUtf8("\u25CF INITIALIZING"));
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor("#89dceb"));
    gui->update_status("", "#89dceb");
    EXPECT_EQ(status->text(), QString::fromUtf8("\u25CF "));
}

TEST_F(GuiTest, TheStatisticsBoxShowsTheCountsOnTwoLines) {
    auto* stats = root.findChild<QLabel*>("stats_text");
    EXPECT_EQ(stats->text(), "Checks: 0\nAlerts: 0");
    gui->show_statistics(2987, 3);
    EXPECT_EQ(stats->text(), "Checks: 2987\nAlerts: 3");
    EXPECT_EQ(stats->alignment(), Qt::AlignLeft);
}

TEST_F(GuiTest, CallsFromAnotherThreadRunOnTheUiThreadInOrderAndWait) {
    root.show();
    ui::QtWindow window(*gui);
    bool done = false;
    std::thread caller([&] {
        window.log("a");
        window.update_status("MONITORING", "#89dceb");
        window.log("b");
        done = true;
        QMetaObject::invokeMethod(qApp, [] { QApplication::exit(0); }, Qt::QueuedConnection);
    });
    QApplication::exec();
    caller.join();
    EXPECT_TRUE(done);
    QStringList lines = text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("] a"));
    EXPECT_TRUE(lines[1].endsWith("] b"));
    window.log("from the UI thread runs directly");
    EXPECT_TRUE(text().endsWith("runs directly\n"));
}

TEST_F(GuiTest, LinesLoggedWhileMinimisedAppearInOrderWithTheirTimeWhenTheWindowShows) {
    root.show();
    ui::QtWindow window(*gui);
    window.log("before");
    window.minimise();
    std::thread caller([&] {
        window.log("one", "warning");
        window.log("two");
    });
    caller.join();  // returns without the UI thread: nobody can see the console
    EXPECT_EQ(text().split('\n', Qt::SkipEmptyParts).size(), 1);

    window.update_status("MONITORING", "#89dceb");  // reaches the window: the kept lines first
    QStringList lines = text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].endsWith("] one"));
    EXPECT_TRUE(lines[2].endsWith("] two"));
    EXPECT_EQ(colourAt(text().indexOf("one")), QColor("#FF0000"));

    std::thread later([&] { window.log("three"); });
    later.join();
    window.restore();
    EXPECT_TRUE(text().endsWith("] three\n"));
}

// What the desktop was asked: "asking" or "ending", for the window's native id.
class RecordingAttention : public platform::Attention {
public:
    void demand(std::uintptr_t window, bool asking) override {
        asked.push_back((asking ? "asking " : "ending ") + std::to_string(window));
    }
    std::vector<std::string> asked;
};

TEST_F(GuiTest, ATroubleShowsInTheStatusInPlaceOfTheOneSetAndItsRequestGoesToTheDesktop) {
    RecordingAttention attention;
    platform::Services services = platform::installed();
    services.attention = &attention;
    platform::install(services);
    root.show();
    ui::QtWindow window(*gui);
    int opened = 0;
    window.whenOpened([&] { ++opened; });
    auto* status = root.findChild<QLabel*>("status_label");
    const std::string id = std::to_string(root.windowHandle()->winId());

    window.update_status("MONITORING", "#89dceb");
    window.showTrouble("SETUP OUT OF DATE", true);
    EXPECT_EQ(attention.asked, std::vector<std::string>{"asking " + id});
    EXPECT_EQ(status->text(), QString::fromUtf8("\u25CF SETUP OUT OF DATE"));
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor("#f38ba8"));
    window.update_status("CUSTOMIZING", "#89dceb");  // kept, not shown while the trouble holds
    EXPECT_EQ(status->text(), QString::fromUtf8("\u25CF SETUP OUT OF DATE"));
    // Asked again after a change of the window's state, which may have dropped it.
    window.minimise();
    EXPECT_GT(attention.asked.size(), 1u);
    EXPECT_EQ(std::count(attention.asked.begin(), attention.asked.end(), "asking " + id),
              static_cast<long>(attention.asked.size()));

    const int openedBefore = opened;  // a platform that activates a window as it shows it counts that too
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&root, &activate);
    EXPECT_EQ(opened, openedBefore + 1);
    window.showTrouble("SETUP OUT OF DATE", false);
    window.showTrouble("", false);
    EXPECT_EQ(status->text(), QString::fromUtf8("\u25CF CUSTOMIZING"));
    EXPECT_EQ(attention.asked.back(), "ending " + id);
    const std::size_t told = attention.asked.size();
    window.restore();
    EXPECT_EQ(attention.asked.size(), told) << "nothing asked while nothing holds";
}

}  // namespace
