// The status bar's message pane, reachable from anywhere in the program. The main frame
// installs the pane; without one, texts are only remembered.
#pragma once
#include <QString>
#include <functional>

namespace dravvel {

// Shows the text in the message pane (a trailing line break is not displayed).
void SetStatusText(const QString& text);
// The last text set, exactly as given.
QString GetStatusText();

using StatusTextSink = std::function<void(const QString&)>;
void SetStatusTextSink(StatusTextSink sink);

}  // namespace dravvel
