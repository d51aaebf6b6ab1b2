#pragma once

#include <functional>

#include "storage/statistics_file.h"

class AudioMonitorGUI;

namespace ui {

// Shows today's counts in the statistics box, then once a second on the UI thread keeps the
// counts and their file up to date and redraws the box, unless the window is minimised or
// hidden. So the watch's own cost of counting stays that of two atomic counters.
void keepStatisticsBox(AudioMonitorGUI& gui, std::function<storage::DayCounts()> today,
                       std::function<void()> keepCounts);

}  // namespace ui
