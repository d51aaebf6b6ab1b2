#pragma once

class QWidget;
class AudioMonitorGUI;

// The top-level window and the one AudioMonitorGUI built on it; set once on the main
// thread before the monitor thread starts, never replaced.
extern QWidget* root;
extern AudioMonitorGUI* gui;
