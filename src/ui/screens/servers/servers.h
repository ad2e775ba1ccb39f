#pragma once

// The server picker: automatic selection or one country of the public list.

class QWidget;

namespace qv {

class Modal;

// Opens the picker over the window of `context`: a centred dialog 900 wide
// with enlarged text over a 70 % black barrier on a television-sized window,
// a bottom sheet with a drag handle otherwise. It follows the AppState of
// `context` while open; a choice calls selectServer (without waiting) and
// closes it. When it closes, the focus goes to `returnFocus` if given.
Modal *showServers(QWidget *context, QWidget *returnFocus = nullptr);

} // namespace qv
