// The main window's conference page "MainView.ConferenceView": a title line above the packed web page
// "onlineMeeting", from which the user creates or joins a meeting. Each show reloads the page and activates the
// view-model "ConferenceViewModel", which clears the conference badge; the page's one host event,
// "show_prepare", goes to the view-model, which opens the prepare dialog. Main thread.
#ifndef VONMIR_UI_UI_CONFERENCE_VIEW_H_
#define VONMIR_UI_UI_CONFERENCE_VIEW_H_

#include <QWidget>

#include <cstdint>
#include <string>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_ui/ui/cef_view.h"

class QLabel;

namespace client_zell {

class ConferenceViewUI : public BaseQtUI<QWidget> {
  Q_OBJECT

 public:
  explicit ConferenceViewUI(QWidget* parent);
  // Lets the page widget go first: Qt's deletion of the children never deletes it.
  ~ConferenceViewUI() override;

  // Loads the page afresh; nothing while its browser is still being made.
  void reload();

  ZVCefView* pageWidget() const { return cef_widget_.get(); }
  QLabel* title() const { return title_; }

 protected:
  void setupUi(VariantPtr args) override;
  virtual void setupLayout(VariantPtr args);

 private:
  void cefHandlerEvent(const std::string& name, VariantPtr param);
  uint64_t token() const { return reinterpret_cast<uint64_t>(this); }

  QLabel* title_ = nullptr;
  CefRefPtr<ZVCefView> cef_widget_;
};

class ConferenceView : public BaseQtView {
 public:
  ConferenceView();
  ~ConferenceView() override;

  QWidget* getWidget() override;
  QWidget* getContainer() override;
  void create(VariantPtr args) override;
  using BaseQtView::create;
  // Before create, show and hide do nothing.
  void show() override;
  void hide() override;
  void dispose() override;
  void notify(int event, VariantPtr args) override;
  // The page has no child views.
  View* getChild(std::string name) override;
  QWidget* getChildContainer(std::string name) override;
  QWidget* getChildWidget(std::string name) override;

 private:
  ConferenceViewUI* ui_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_CONFERENCE_VIEW_H_
