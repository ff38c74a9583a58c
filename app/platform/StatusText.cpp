/*
 * Keeps the last text and the sink in one static. Each SetStatusText stores the text unchanged,
 * then hands any sink a copy stripped of all trailing CR and LF, so "Done\r\n" shows as "Done".
 */
#include "platform/StatusText.h"

namespace dravvel {
namespace {

struct StatusState {
    QString text;
    StatusTextSink sink;
};

StatusState& State()
{
    static StatusState state;
    return state;
}

}  // namespace

void SetStatusText(const QString& text)
{
    StatusState& state = State();
    state.text = text;
    if (state.sink) {
        QString shown = text;
        while (shown.endsWith('\n') || shown.endsWith('\r')) shown.chop(1);
        state.sink(shown);
    }
}

QString GetStatusText() { return State().text; }

void SetStatusTextSink(StatusTextSink sink) { State().sink = std::move(sink); }

}  // namespace dravvel
