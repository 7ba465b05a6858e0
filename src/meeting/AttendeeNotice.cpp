#include "meeting/AttendeeNotice.h"

#include "platform/Clipboard.h"

namespace velmo::AttendeeNotice {

QString text() {
    // No desktop here can keep a window out of screen sharing, so the notice makes no
    // such promise.
    return QStringLiteral(
        "Velmo가 이 회의를 듣고 있어요. 말소리를 받아써서, 질문이 나오면 사내 코드·문서에서 답이 적힌 곳을 찾아 제 화면에 띄워요.");
}

void copy() { Clipboard::current().setText(text()); }

}  // namespace velmo::AttendeeNotice
