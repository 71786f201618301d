// The profile card's inner widgets. So far the loading page the card shows while a profile loads: a header band
// in the card's fill over a white body with a running spinner. UI thread only.
#ifndef VONMIR_UI_UI_PROFILE_PROFILE_VIEW_ITEM_H_
#define VONMIR_UI_UI_PROFILE_PROFILE_VIEW_ITEM_H_

#include <QWidget>

class QLabel;
class QMovie;

namespace client_zell {

class ProfileLoadingUI : public QWidget {
 public:
  static constexpr int kWidth = 400;
  static constexpr int kHeight = 320;

  // Builds the page; the spinner runs from here on, the card shows and hides the page.
  explicit ProfileLoadingUI(QWidget* parent);

  QMovie* spinner() const { return movie_gif; }

 private:
  QLabel* label_header = nullptr;
  QLabel* label_body = nullptr;
  QLabel* label_gif = nullptr;
  QMovie* movie_gif = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_PROFILE_PROFILE_VIEW_ITEM_H_
