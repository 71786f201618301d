// A view's screen deleted from the view's dispose. The view forgets it first: closing a page inside the delete turns
// the runtime's UI queue, and a task that reaches the view then (a view-model's update) must find no screen rather
// than one half destroyed.
#ifndef VONMIR_UI_UI_BASE_DELETE_SCREEN_H_
#define VONMIR_UI_UI_BASE_DELETE_SCREEN_H_

#include <QPointer>

namespace client_zell {

template <typename Screen>
void DeleteScreen(Screen*& screen) {
  Screen* const gone = screen;
  screen = nullptr;
  delete gone;
}

template <typename Screen>
void DeleteScreen(QPointer<Screen>& screen) {
  Screen* const gone = screen.data();
  screen = nullptr;
  delete gone;
}

}  // namespace client_zell

#endif  // VONMIR_UI_UI_BASE_DELETE_SCREEN_H_
