#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "calibration/shell.h"

class AudioMonitorGUI;

namespace ui {

// Carries out a call on the UI thread and waits for it; on the UI thread it runs directly.
// An exception thrown by the call is rethrown to the caller.
void onUiThread(const std::function<void()>& call);

// The main window as the rest of the program reaches it: every operation goes through
// onUiThread to gui and its root. It is installed with the other services before the window
// is built, and reaches the window once attached to it; the program calls nothing on it
// before then.
//
// While the window is minimised or hidden, nobody can see the console, and the watch logs
// a line or two at every check, sixty times a second: such lines are kept, with the time
// they were logged, and appended in order as soon as the window shows again (or before the
// next operation that reaches the window), instead of waking the UI thread for each. A
// status that is set again unchanged is not set again.
class QtWindow : public QObject, public calibration::Window {
public:
    QtWindow() = default;
    explicit QtWindow(AudioMonitorGUI& gui) { attach(gui); }
    void attach(AudioMonitorGUI& gui);  // UI thread, once
    void log(const std::string& message, const std::string& tag = "info") override;
    void update_status(const std::string& status, const std::string& color) override;
    void show_default_image() override;
    void show_micOn_image() override;
    void show_dialer_image() override;
    void show_dispo_image() override;
    void minimise() override;
    void restore() override;
    void keepOnTop() override;
    calibration::WindowPlacement placement() override;
    // The trouble's status shows in place of the one set, in the error colour; the request for
    // attention goes to the desktop (platform::Attention) once the window is on the desktop,
    // shown or minimised, and again after each change of its state, which a toolkit or a
    // window manager may have used to drop it.
    void showTrouble(const std::string& status, bool askingForAttention) override;
    // What runs (UI thread) when the agent opens the window: it becomes the active window.
    void whenOpened(std::function<void()> opened) { opened_ = std::move(opened); }

    // Shows the window for the first time (UI thread): where a restart's old instance had it,
    // minimised or shown, without taking the keyboard; otherwise, and when the handed place no
    // longer lies on a screen (a monitor gone), where it was built, centred.
    void showFirst(const std::optional<calibration::WindowPlacement>& handedOn);
    // How long the window has been on screen (shown, not minimised) without a break, in
    // seconds; 0 while it is not. UI thread.
    double secondsOnScreen() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Line {
        qint64 at;  // milliseconds since the epoch: local time is worked out when shown
        std::string message, tag;
    };
    // Runs the call on the UI thread after the lines kept so far.
    void inOrder(const std::function<void()>& call);
    void appendKeptLines();  // UI thread
    void followVisibility();  // UI thread
    void tellTheDesktop();    // UI thread

    AudioMonitorGUI* gui_ = nullptr;
    std::mutex mutex_;  // guards keeping_, kept_ and the status last set
    bool keeping_ = false;
    std::vector<Line> kept_;
    std::string status_, statusColour_;
    std::optional<qint64> onScreenSince_;  // steady milliseconds; UI thread
    // UI thread: the trouble shown, whether the window asks for attention, and whether the
    // desktop was last told that it does.
    std::string trouble_;
    bool asking_ = false;
    bool toldAsking_ = false;
    std::function<void()> opened_;
};

}  // namespace ui
