#pragma once
// The one door every modal box of the program passes before it waits for
// the user: the notice boxes and the error box of the component layer, and
// the probe's "ICMP ERROR" box. It lies down here because the probe knows
// nothing of the component layer.
//
// A test program sets a stand-in for the whole process: a box that would
// open hands its caption and text to the stand-in instead and returns at
// once, as if its default button had been pressed. Nobody is there to
// press it.

#include <QString>

#include <functional>

namespace platform {

using ModalBoxStandIn = std::function<void(const QString& caption, const QString& text)>;

// Sets the stand-in for every thread; {} lets boxes open again.
void SetModalBoxStandIn(ModalBoxStandIn standIn);

// Asked by a box just before it opens: true when a stand-in took it, and
// then the box must not open.
bool ModalBoxTakenByStandIn(const QString& caption, const QString& text);

} // namespace platform
