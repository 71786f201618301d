// The updater's form: a title row, a section label, and two pages (progress, then the install confirmation).
#ifndef VONMIRGOV_EXE_UPDATER_UI_UPDATE_DIALOG_H_
#define VONMIRGOV_EXE_UPDATER_UI_UPDATE_DIALOG_H_

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

// Holds plain pointers into the widget tree that setupUi builds. They are unset until setupUi has
// run, and the Qt parents own what they point to, so none may be used after the dialog is gone or
// deleted separately.
class Ui_UpdateDialog {
 public:
  QVBoxLayout* verticalLayout_3;
  QFrame* frame;
  QHBoxLayout* horizontalLayout;
  QSpacerItem* spacer;
  QToolButton* button_minimize;
  QToolButton* button_close;
  QHBoxLayout* horizontalLayout_4;
  QLabel* label_section;
  QStackedWidget* stack_widget_status;
  QWidget* page_processing;
  QVBoxLayout* verticalLayout_4;
  QFrame* frame_2;
  QVBoxLayout* verticalLayout_5;
  QHBoxLayout* horizontalLayout_2;
  QProgressBar* progress_bar_percent;
  QLabel* label_progress_percent;
  QHBoxLayout* horizontalLayout_5;
  QLabel* label_status;
  QSpacerItem* horizontalSpacer;
  QWidget* page_confirm;
  QVBoxLayout* verticalLayout_2;
  QFrame* frame_3;
  QVBoxLayout* verticalLayout;
  QLabel* label_confirm_tip;
  QHBoxLayout* horizontalLayout_3;
  QSpacerItem* horizontalSpacer_2;
  QToolButton* button_confirm;
  QSpacerItem* horizontalSpacer_3;

  // Call it once per dialog, before any member is used. Widgets are shown in the order they are
  // added to their layouts, so moving an add call moves the widget.
  void setupUi(QDialog* UpdateDialog) {
    // A name the caller has already set is kept.
    if (UpdateDialog->objectName().isEmpty())
      UpdateDialog->setObjectName(QString::fromUtf8("UpdateDialog"));
    UpdateDialog->resize(453, 200);
    UpdateDialog->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
    verticalLayout_3 = Box<QVBoxLayout>(UpdateDialog, "verticalLayout_3", 11);

    frame = Frame(UpdateDialog, "frame");
    verticalLayout_3->addWidget(frame);
    horizontalLayout = Box<QHBoxLayout>(frame, "horizontalLayout", 11);
    // Takes all spare width and so pushes the two buttons to the right edge; its height of 28
    // keeps the row taller than the buttons, which are at most 20.
    spacer = new QSpacerItem(345, 28, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(spacer);
    button_minimize = TitleButton(frame, "button_minimize");
    horizontalLayout->addWidget(button_minimize);
    button_close = TitleButton(frame, "button_close");
    horizontalLayout->addWidget(button_close);

    // Made without a parent, because addLayout below hands it to verticalLayout_3.
    horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setSpacing(6);
    horizontalLayout_4->setObjectName(QString::fromUtf8("horizontalLayout_4"));
    // Indents the section label by 12 on the left; -1 leaves the other sides at Qt's default,
    // which is 0 for a nested layout.
    horizontalLayout_4->setContentsMargins(12, -1, -1, -1);
    label_section = Label(UpdateDialog, "label_section", "TextLabel");
    label_section->setMargin(0);
    horizontalLayout_4->addWidget(label_section);
    verticalLayout_3->addLayout(horizontalLayout_4);

    stack_widget_status = new QStackedWidget(UpdateDialog);
    stack_widget_status->setObjectName(QString::fromUtf8("stack_widget_status"));
    // Created without a parent; addWidget on the stack takes it over. The order of those calls
    // sets the page index: 0 for progress, 1 for the confirmation.
    page_processing = new QWidget();
    page_processing->setObjectName(QString::fromUtf8("page_processing"));
    verticalLayout_4 = Box<QVBoxLayout>(page_processing, "verticalLayout_4", 11);
    frame_2 = Frame(page_processing, "frame_2");
    verticalLayout_4->addWidget(frame_2);
    verticalLayout_5 = Box<QVBoxLayout>(frame_2, "verticalLayout_5", 11);
    horizontalLayout_2 = InnerBox(verticalLayout_5, "horizontalLayout_2");
    progress_bar_percent = new QProgressBar(frame_2);
    progress_bar_percent->setObjectName(QString::fromUtf8("progress_bar_percent"));
    progress_bar_percent->setStyleSheet(
        QString::fromUtf8("height: 1px;\ncolor: rgb(48, 172, 255);\nbackground-color: rgb(232, 234, 237);"));
    progress_bar_percent->setValue(25);
    // An empty format keeps the bar from drawing a text of its own; the percentage stands in the
    // label beside it.
    progress_bar_percent->setFormat(QString());
    horizontalLayout_2->addWidget(progress_bar_percent);
    label_progress_percent = Label(frame_2, "label_progress_percent", "0%");
    horizontalLayout_2->addWidget(label_progress_percent);
    horizontalLayout_5 = InnerBox(verticalLayout_5, "horizontalLayout_5");
    label_status = Label(frame_2, "label_status", "TextLabel");
    horizontalLayout_5->addWidget(label_status);
    // Fills the rest of the row, which keeps the status text at the left.
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_5->addItem(horizontalSpacer);
    stack_widget_status->addWidget(page_processing);

    page_confirm = new QWidget();
    page_confirm->setObjectName(QString::fromUtf8("page_confirm"));
    verticalLayout_2 = Box<QVBoxLayout>(page_confirm, "verticalLayout_2", 11);
    frame_3 = Frame(page_confirm, "frame_3");
    verticalLayout_2->addWidget(frame_3);
    verticalLayout = Box<QVBoxLayout>(frame_3, "verticalLayout", 0);
    label_confirm_tip = Label(frame_3, "label_confirm_tip", "TextLabel");
    verticalLayout->addWidget(label_confirm_tip);
    horizontalLayout_3 = InnerBox(verticalLayout, "horizontalLayout_3");
    // This spacer and the equal one after the button share the spare width, which centres the
    // button.
    horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer_2);
    button_confirm = new QToolButton(frame_3);
    button_confirm->setObjectName(QString::fromUtf8("button_confirm"));
    button_confirm->setText(QString::fromUtf8("..."));
    horizontalLayout_3->addWidget(button_confirm);
    horizontalSpacer_3 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer_3);
    stack_widget_status->addWidget(page_confirm);
    verticalLayout_3->addWidget(stack_widget_status);

    UpdateDialog->setWindowTitle(QString::fromUtf8("UpdateDialog"));
    // Progress comes first; the confirmation page has to be selected explicitly.
    stack_widget_status->setCurrentIndex(0);
    // Connects slots of the dialog named on_<object name>_<signal> to the children with those
    // names. It has to come after all children exist and are named, and renaming a widget silently
    // drops such a connection.
    QMetaObject::connectSlotsByName(UpdateDialog);
  }

 private:
  template <typename Layout>
  static Layout* Box(QWidget* owner, const char* name, int margin) {
    // Passing the owner installs the layout on that widget, which then owns it; a widget can have
    // only one.
    auto* layout = new Layout(owner);
    layout->setSpacing(6);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setObjectName(QString::fromUtf8(name));
    return layout;
  }
  // For a row nested in another layout: the parent layout takes ownership, and the row lands after
  // whatever was added before.
  static QHBoxLayout* InnerBox(QBoxLayout* parent, const char* name) {
    auto* layout = new QHBoxLayout();
    layout->setSpacing(6);
    layout->setObjectName(QString::fromUtf8(name));
    parent->addLayout(layout);
    return layout;
  }
  // Only creates the frame as a child of parent; the caller still has to add it to a layout, or it
  // gets no managed position.
  static QFrame* Frame(QWidget* parent, const char* name) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromUtf8(name));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    return frame;
  }
  static QToolButton* TitleButton(QWidget* parent, const char* name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setMaximumSize(QSize(20, 20));
    button->setText(QString::fromUtf8("..."));
    return button;
  }
  static QLabel* Label(QWidget* parent, const char* name, const char* text) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setText(QString::fromUtf8(text));
    return label;
  }
};

namespace Ui {
// Adds nothing but the name Ui::UpdateDialog, which the namespace keeps apart from the dialog
// class client_updater::UpdateDialog.
class UpdateDialog : public Ui_UpdateDialog {};
}  // namespace Ui

#endif  // VONMIRGOV_EXE_UPDATER_UI_UPDATE_DIALOG_H_
