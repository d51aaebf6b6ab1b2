#pragma once

class AudioMonitorGUI;

namespace app {

// Takes today's counts from the instance before this one, shows them in the statistics box
// and writes them back at once (which finds out whether the file can be saved), then once a
// second on the UI thread keeps the counts and their file up to date and redraws the box,
// unless the window is minimised or hidden. So the watch's own cost of counting stays that of
// two atomic counters.
void keepStatisticsBox(AudioMonitorGUI& gui);

}  // namespace app
