/*
 * Builds the screenshot editor's tool bar: a row of glyph buttons with one option panel at a time
 * below it. A click on a drawing or text tool passes through the tool's stored handler, which
 * opens or closes its panel, fits the bar's height in most cases and emits toolActivated; command
 * buttons just emit it. The drawing tools share one pen panel, whose parts are shown or hidden per
 * tool, while text has a panel of its own. Changes in a panel update the pen, font or text colour
 * kept by the bar, which then emits them onward. The panels must exist before the tools that refer
 * to them are added.
 */
#include "vonmir_ui/ui/screenshot/edit_tool_widget.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "vonmir_ui/ui/window_buttons.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/localized.h"

// Qt's macro must be used outside any namespace.
static void InitScreenshotResources() {
  // Q_INIT_RESOURCE makes sure the resources are registered even when they are linked in from a
  // static library.
  Q_INIT_RESOURCE(screenshot);
}

namespace client_zell {

namespace {

const int kButtonWidth = 30;
const int kButtonSpacing = 10;
const int kBarWidth = 458;
const int kRowHeight = 44;
const int kToolGlyphPixels = 20;
const int kStyleGlyphPixels = 18;
const int kCheckMarkSide = 10;
// Entry 4 is 18, the same as kStartFontPixels; TextSelectWidget::init() selects it by index, so a
// change to this list must keep the two in step.
const int kFontSizes[] = {8, 10, 12, 14, 18, 24, 36};
const int kStartFontPixels = 18;
const int kStartPenWidth = 2;
// QFont::Normal lies below this and QFont::Bold above, so the weights set by the bold button are
// told apart correctly.
const int kBoldWeightAbove = 57;
const QColor kBarColor(33, 44, 51);
// Dynamic property holding a swatch's colour name; setCurrentColor() finds the matching button by
// it.
const char kColorProperty[] = "color";

const char kToolButtonStyle[] =
    "QToolButton {border: none; background-color: rgb(33, 44, 51); color: white;}"
    "QToolButton:checked {color: rgb(0, 122, 204);}";
const char kSeparatorStyle[] = "QWidget {background-color: white;}";
const char kCustomColorStyle[] =
    "QToolButton {margin: 4px; border-image: url(://images/morecolor.png); border-radius: 5px;}";
const char kComboStyle[] = "QComboBox {background: white;} QComboBox QAbstractItemView {background: white;}";

// Holds a replacement for the colour dialog; while it is empty, ExecColorDialog() opens the real
// one.
std::function<QColor(const QColor&)>& ColorDialogRunner() {
  static std::function<QColor(const QColor&)> runner;
  return runner;
}

QString PenColorStyle(const QString& color) {
  return QString("QToolButton {margin: 4px; background-color: %1; border: 1px solid white; border-radius: 5px;}")
      .arg(color);
}

QWidget* NewSeparator(QWidget* parent) {
  auto* separator = new QWidget(parent);
  separator->setFixedSize(1, GetDevicePixelRatioSize(kButtonWidth));
  separator->setStyleSheet(kSeparatorStyle);
  return separator;
}

QHBoxLayout* NewRowLayout(QWidget* owner) {
  auto* layout = new QHBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

// The local static runs the registration on the first call and skips it afterwards, so each
// constructor that needs images can call this freely.
void EnsureScreenshotResources() {
  static const bool registered = (InitScreenshotResources(), true);
  (void)registered;
}

}  // namespace

PenSizeButton::PenSizeButton(QWidget* parent) : QToolButton(parent) {}

void PenSizeButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  painter.setBrush(isChecked() ? selected_ : normal_);
  // pen_size_ serves as the radius, so the dot shows twice that many pixels across. In a button 30
  // wide, size 4 gives left = 14 - 4 = 10 and a diameter of 8. The base painting is left out, so
  // no button frame appears.
  const int left = (width() - 1) / 2 - pen_size_;
  const int top = (height() - 1) / 2 - pen_size_;
  painter.drawEllipse(QRect(left, top, 2 * pen_size_, 2 * pen_size_));
}

ColorButton::ColorButton(QWidget* parent) : QToolButton(parent) {
  setFixedSize(GetDevicePixelRatioSize(kButtonWidth), GetDevicePixelRatioSize(kButtonWidth));
  setCheckable(true);
  setAutoExclusive(true);
}

void ColorButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(border_));
  painter.setBrush(color_);
  // The radius is a fixed 10, while the button's own size goes through GetDevicePixelRatioSize().
  painter.drawEllipse(QPointF(width() / 2.0, height() / 2.0), 10, 10);
}

PenSelectWidget::PenSelectWidget(QWidget* parent) : QWidget(parent) {
  init();
}

// The groups and the check mark must exist before the buttons: the add functions put their buttons
// into the groups, and the mark is moved at the end.
void PenSelectWidget::init() {
  EnsureScreenshotResources();
  setCursor(Qt::ArrowCursor);
  // The size and colour buttons share one parent, where auto-exclusive alone would make them a
  // single set. Group membership takes precedence over it, so one size and one colour can be
  // checked at the same time.
  pen_size_buttons_ = new QButtonGroup(this);
  color_buttons_ = new QButtonGroup(this);
  // This label is in no layout; moveColorCheckedLabel() places it by hand over the chosen swatch.
  color_checked_label_ = new QLabel(this);
  color_checked_label_->setFixedSize(kCheckMarkSide, kCheckMarkSide);
  color_checked_label_->setStyleSheet("QLabel {border-image: url(://images/check.png); border: none;}");
  color_checked_label_->show();

  QHBoxLayout* layout = NewRowLayout(this);
  layout->addStretch();
  PenSizeButton* first_size = nullptr;
  for (int size : {2, 4, 6}) {
    PenSizeButton* button = addPenSizeButton(layout, size);
    if (!first_size)
      first_size = button;
  }
  layout->addSpacing(GetDevicePixelRatioSize(kButtonSpacing));
  separator_ = NewSeparator(this);
  layout->addWidget(separator_);
  QToolButton* red = nullptr;
  for (const char* name : {"red", "green", "blue", "yellow", "black", "gray"}) {
    QToolButton* button = addPenColorButton(layout, name);
    if (!red)
      red = button;
  }
  addCustomColorButton(layout);
  layout->addStretch();

  // The fields are set directly because setChecked() does not emit clicked, so the handlers that
  // would store them do not run.
  size_ = kStartPenWidth;
  color_ = QColor("red");
  first_size->setChecked(true);
  red->setChecked(true);
  moveColorCheckedLabel(red);
}

PenSizeButton* PenSelectWidget::addPenSizeButton(QHBoxLayout* layout, int size) {
  auto* button = new PenSizeButton(this);
  button->setFixedSize(GetDevicePixelRatioSize(kButtonWidth), GetDevicePixelRatioSize(kButtonWidth));
  button->setCursor(Qt::PointingHandCursor);
  button->setCheckable(true);
  button->setAutoExclusive(true);
  button->pen_size_ = size;
  layout->addWidget(button);
  pen_size_buttons_->addButton(button);
  // clicked comes from the user, not from setChecked(), so a programmatic change is not reported.
  // A click on the size already chosen is reported again.
  connect(button, &QToolButton::clicked, this, [this, size] {
    size_ = size;
    emit penSizeChanged(size);
  });
  return button;
}

QToolButton* PenSelectWidget::addPenColorButton(QHBoxLayout* layout, const QString& color) {
  auto* button = new QToolButton(this);
  button->setFixedSize(GetDevicePixelRatioSize(kButtonWidth), GetDevicePixelRatioSize(kButtonWidth));
  button->setCheckable(true);
  button->setAutoExclusive(true);
  button->setStyleSheet(PenColorStyle(color));
  button->setCursor(Qt::PointingHandCursor);
  button->setProperty(kColorProperty, color);
  layout->addSpacing(GetDevicePixelRatioSize(kButtonSpacing));
  layout->addWidget(button);
  color_buttons_->addButton(button);
  // `color` is captured by value, since the caller's string is gone by the time of a click.
  connect(button, &QToolButton::clicked, this, [this, button, color] {
    color_ = QColor(color);
    moveColorCheckedLabel(button);
    emit colorChanged(color_);
  });
  return button;
}

// Has no colour property, so setCurrentColor() never selects this button.
QToolButton* PenSelectWidget::addCustomColorButton(QHBoxLayout* layout) {
  auto* button = new QToolButton(this);
  button->setFixedSize(GetDevicePixelRatioSize(kButtonWidth), GetDevicePixelRatioSize(kButtonWidth));
  button->setCheckable(true);
  button->setAutoExclusive(true);
  button->setStyleSheet(kCustomColorStyle);
  button->setCursor(Qt::PointingHandCursor);
  layout->addSpacing(GetDevicePixelRatioSize(kButtonSpacing));
  layout->addWidget(button);
  color_buttons_->addButton(button);
  connect(button, &QToolButton::clicked, this, [this, button] {
    // The current colour is where the dialog starts, whether it came from a swatch or from an
    // earlier custom choice.
    const QColor chosen = EditToolWidget::ExecColorDialog(color_, this);
    // A cancelled dialog gives an invalid colour: the pen keeps its colour.
    if (chosen.isValid() && chosen != color_) {
      color_ = chosen;
      emit colorChanged(color_);
    }
    // Done after a cancel too: the click has already checked this button in the group, and the
    // mark follows the checked button.
    moveColorCheckedLabel(button);
  });
  return button;
}

void PenSelectWidget::setPenSizePartVisible(bool visible) {
  for (QAbstractButton* button : pen_size_buttons_->buttons())
    button->setVisible(visible);
}

void PenSelectWidget::setColorPartVisible(bool visible) {
  for (QAbstractButton* button : color_buttons_->buttons())
    button->setVisible(visible);
  // The mark is not in the group, so it has to be switched separately or it would float over an
  // empty row.
  color_checked_label_->setVisible(visible);
}

void PenSelectWidget::setSeparatorVisible(bool visible) {
  separator_->setVisible(visible);
}

// Puts the mark into the button's lower right corner. Button and mark have the same parent, so
// their coordinates agree: a 30 x 30 button at (40, 7) has right 69 and bottom 36, and a mark of
// side 10 goes to (59, 26). It is raised because swatches created after it would cover it.
void PenSelectWidget::moveColorCheckedLabel(QToolButton* button) {
  if (!button)
    return;
  const QRect r = button->geometry();
  color_checked_label_->move(r.right() - color_checked_label_->width(), r.bottom() - color_checked_label_->height());
  color_checked_label_->raise();
}

void PenSelectWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The layout had not yet placed the buttons when init() positioned the mark, so it is placed
  // again here. This also catches up with a swatch checked by setCurrentColor().
  moveColorCheckedLabel(qobject_cast<QToolButton*>(color_buttons_->checkedButton()));
}

// Updates the panel without emitting penSizeChanged. A size that has no button is still stored,
// while the checked button stays as it was.
void PenSelectWidget::setCurrentSize(int size) {
  size_ = size;
  const QSignalBlocker blocker(pen_size_buttons_);
  for (QAbstractButton* button : pen_size_buttons_->buttons()) {
    // The cast relies on addPenSizeButton() being what fills this group, with PenSizeButton
    // objects.
    if (static_cast<PenSizeButton*>(button)->pen_size_ == size)
      button->setChecked(true);
  }
}

// Selects a swatch by comparing parsed colours, so the spelling of the name does not matter. A
// colour without a swatch is stored and leaves the checked button alone; colorChanged is not
// emitted.
void PenSelectWidget::setCurrentColor(const QColor& color) {
  color_ = color;
  const QSignalBlocker blocker(color_buttons_);
  for (QAbstractButton* button : color_buttons_->buttons()) {
    const QVariant name = button->property(kColorProperty);
    if (name.isValid() && QColor(name.toString()) == color)
      button->setChecked(true);
  }
}

TextSelectWidget::TextSelectWidget(QWidget* parent) : QWidget(parent) {
  init();
  // The combo boxes are created by init(), so styling has to wait until it has run.
  font_family_box_->setStyleSheet(kComboStyle);
  font_size_box_->setStyleSheet(kComboStyle);
}

// The caller connects the returned button; as it is checkable, its clicked signal carries the new
// state.
QToolButton* TextSelectWidget::addStyleButton(QHBoxLayout* layout, const char* glyph, const char* tip) {
  auto* button = new QToolButton(this);
  button->setFixedSize(GetDevicePixelRatioSize(kButtonWidth), GetDevicePixelRatioSize(kButtonWidth));
  button->setCheckable(true);
  button->setFont(GetFontIcon(GetDevicePixelRatioSize(kStyleGlyphPixels)));
  button->setText(IconFontText(glyph));
  button->setToolTip(Localized(tip));
  button->setStyleSheet(kToolButtonStyle);
  button->setCursor(Qt::PointingHandCursor);
  layout->addSpacing(GetDevicePixelRatioSize(kButtonSpacing));
  layout->addWidget(button);
  return button;
}

// Each box is filled and preset before its signal is connected, so building the panel does not
// emit fontChanged. Later, each control changes one attribute of font_ and emits the whole font.
void TextSelectWidget::init() {
  setCursor(Qt::ArrowCursor);
  QHBoxLayout* layout = NewRowLayout(this);
  layout->addStretch();

  font_family_box_ = new QComboBox(this);
  font_family_box_->setFixedHeight(GetDevicePixelRatioSize(kButtonWidth));
  font_family_box_->addItems(QFontDatabase().families());
  layout->addWidget(font_family_box_);
  connect(font_family_box_, &QComboBox::currentTextChanged, this, [this](const QString& family) {
    font_.setFamily(family);
    emit fontChanged(font_);
  });

  layout->addSpacing(20);
  font_size_box_ = new QComboBox(this);
  font_size_box_->setFixedHeight(GetDevicePixelRatioSize(kButtonWidth));
  for (int size : kFontSizes)
    font_size_box_->addItem(QString::asprintf("%d", size));
  font_size_box_->setCurrentIndex(4);
  layout->addWidget(font_size_box_);
  connect(font_size_box_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    // The entries are plain numbers from kFontSizes, so toInt() does not fail on them.
    font_.setPixelSize(text.toInt());
    emit fontChanged(font_);
  });

  layout->addSpacing(GetDevicePixelRatioSize(kButtonSpacing));
  // The bold mark has a code of its own: the glyph at the older code is the conversation title's "more".
  bold_button_ = addStyleButton(layout, "&#xe767;", "pc_screenshot_bold");
  italic_button_ = addStyleButton(layout, "&#xe763;", "pc_screenshot_italic");
  underline_button_ = addStyleButton(layout, "&#xe766;", "pc_screenshot_underline");
  connect(bold_button_, &QToolButton::clicked, this, [this](bool on) {
    font_.setWeight(on ? QFont::Bold : QFont::Normal);
    emit fontChanged(font_);
  });
  connect(italic_button_, &QToolButton::clicked, this, [this](bool on) {
    font_.setStyle(on ? QFont::StyleItalic : QFont::StyleNormal);
    emit fontChanged(font_);
  });
  connect(underline_button_, &QToolButton::clicked, this, [this](bool on) {
    font_.setUnderline(on);
    emit fontChanged(font_);
  });

  layout->addSpacing(GetDevicePixelRatioSize(kButtonSpacing));
  color_button_ = new QToolButton(this);
  color_button_->setFixedSize(GetDevicePixelRatioSize(kButtonWidth), GetDevicePixelRatioSize(kButtonWidth));
  color_button_->setStyleSheet(kCustomColorStyle);
  color_button_->setCursor(Qt::PointingHandCursor);
  layout->addWidget(color_button_);
  connect(color_button_, &QToolButton::clicked, this, [this] {
    const QColor chosen = EditToolWidget::ExecColorDialog(color_, this);
    // An invalid colour means the dialog was cancelled; picking the same colour again is not
    // reported either.
    if (chosen.isValid() && chosen != color_) {
      color_ = chosen;
      emit colorChanged(color_);
    }
  });
  layout->addStretch();
  const QStringList families = QFontDatabase().families();
  // The family box shows its first entry without having sent a signal, so the family is put into
  // the font by hand.
  if (!families.isEmpty())
    font_.setFamily(families.first());
}

// font_ is stored first because selecting another size below runs the box's handler, which emits
// fontChanged with font_. With 24 while 18 is shown, entry 5 is selected and the signal goes out;
// with 18 nothing changes and none does. The style buttons stay silent, as setChecked() does not
// emit clicked.
void TextSelectWidget::setCurrentFont(const QFont& font) {
  font_ = font;
  bold_button_->setChecked(font.weight() > kBoldWeightAbove);
  italic_button_->setChecked(font.style() != QFont::StyleNormal);
  underline_button_->setChecked(font.underline());
  // A font sized in points has a pixelSize() of -1, which matches no entry, so the box keeps its
  // value; so does a pixel size outside the list.
  const int index = font_size_box_->findText(QString::asprintf("%d", font.pixelSize()));
  if (index >= 0)
    font_size_box_->setCurrentIndex(index);
}

EditToolWidget::EditToolWidget(QWidget* parent) : EasyWidget(parent) {
  EnsureScreenshotResources();
  // Resizing by the edges stays off and the strip depth stays 0, so the whole bar is the move area
  // wherever a button or panel does not take the press.
  setMoveEnabled(true, true);
  setFixedWidth(GetDevicePixelRatioSize(kBarWidth));
  menu_bar_ = new QWidget(this);
  menu_bar_->setFixedHeight(GetDevicePixelRatioSize(kRowHeight));
  // InitTools() adds buttons through menu_bar_->layout() and panels through this widget's layout,
  // so both layouts must be in place before it is called.
  NewRowLayout(menu_bar_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(menu_bar_);
  InitTools();
}

// The tool records have no Qt parent and are freed here; their buttons belong to menu_bar_ and go
// with it.
EditToolWidget::~EditToolWidget() {
  for (auto& entry : tools_)
    delete entry.second;
}

// Qt flips a checkable button before it emits clicked, so an unchecked button here means that the
// active tool was clicked again: the panel closes, the bar shrinks and toolActivated is not
// emitted. `colors` and `sizes` say which parts of the shared pen panel this tool offers, and the
// separator appears when both do.
void EditToolWidget::appendDrawTool(ToolType type, const char* glyph, const char* tip, bool colors, bool sizes) {
  appendTool(type, IconFontText(glyph), pen_select_widget_, tip, [this, type, colors, sizes](ToolStru* stru) {
    if (!stru->button->isChecked()) {
      hideDetailWidget();
      properlyUpdateGeometry();
      return;
    }
    showDetailWidget(stru, [this, colors, sizes] {
      pen_select_widget_->setColorPartVisible(colors);
      pen_select_widget_->setPenSizePartVisible(sizes);
      pen_select_widget_->setSeparatorVisible(colors && sizes);
    });
    emit toolActivated(type);
  });
}

void EditToolWidget::InitTools() {
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  // Must precede the appendDrawTool() calls, which store this pointer as the tool's panel.
  pen_select_widget_ = new PenSelectWidget(this);
  pen_select_widget_->setFixedHeight(GetDevicePixelRatioSize(kRowHeight));
  connect(pen_select_widget_, &PenSelectWidget::colorChanged, this, [this](const QColor& c) {
    pen_.setColor(c);
    emit penChanged(pen_);
  });
  connect(pen_select_widget_, &PenSelectWidget::penSizeChanged, this, [this](int n) {
    pen_.setWidth(n);
    emit penChanged(pen_);
  });
  layout->addWidget(pen_select_widget_);

  text_select_widget_ = new TextSelectWidget(this);
  text_select_widget_->setFixedHeight(GetDevicePixelRatioSize(kRowHeight));
  connect(text_select_widget_, &TextSelectWidget::colorChanged, this, [this](const QColor& c) {
    text_color_ = c;
    emit textColorChanged(text_color_);
  });
  connect(text_select_widget_, &TextSelectWidget::fontChanged, this, [this](const QFont& f) {
    font_ = f;
    emit fontChanged(font_);
  });
  layout->addWidget(text_select_widget_);

  appendDrawTool(DrawRect, "&#xe64f;", "pc_screenshot_rect", true, true);
  appendDrawTool(DrawCircle, "&#xe647;", "pc_screenshot_ellipse", true, true);
  appendDrawTool(DrawArrow, "&#xe645;", "pc_screenshot_arrow", true, false);
  appendDrawTool(DrawFree, "&#xe646;", "pc_screenshot_pen", true, true);
  appendTool(EmbedText, IconFontText("&#xe764;"), text_select_widget_, "pc_screenshot_text", [this](ToolStru* stru) {
    if (!stru->button->isChecked()) {
      // The bar keeps the height it had with the text panel open.
      hideDetailWidget();
      return;
    }
    showDetailWidget(stru);
    emit toolActivated(EmbedText);
  });
  appendDrawTool(DrawMask, "&#xe64d;", "pc_screenshot_mask", false, true);
  // Makes a handler for buttons without a panel; it leaves the selected tool and its open panel
  // untouched.
  auto command = [this](ToolType type) { return [this, type](ToolStru*) { emit toolActivated(type); }; };
  appendTool(SaveAs, IconFontText("&#xe64a;"), nullptr, "pc_screenshot_saveas", command(SaveAs));
  menu_bar_->layout()->addWidget(NewSeparator(menu_bar_));
  appendTool(Undo, IconFontText("&#xe765;"), nullptr, "pc_screenshot_undo", command(Undo));
  appendTool(Cancel, IconFontText("&#xe648;"), nullptr, "pc_screenshot_cancel", command(Cancel));
  appendTool(Confirm, IconFontText("&#xe649;"), nullptr, "pc_screenshot_confirm", command(Confirm));

  // Hidden before the height is worked out below, so the bar starts as a single row.
  pen_select_widget_->hide();
  text_select_widget_->hide();

  // The start values go both into the bar's own members and into the panels, because the pen
  // panel's setters emit nothing that would carry them across.
  font_.setPixelSize(kStartFontPixels);
  text_color_ = QColor("red");
  text_select_widget_->setCurrentFont(font_);
  text_select_widget_->setCurrentColor(text_color_);
  pen_.setCapStyle(Qt::SquareCap);
  pen_.setWidth(kStartPenWidth);
  pen_.setColor(QColor("red"));
  pen_select_widget_->setCurrentSize(kStartPenWidth);
  pen_select_widget_->setCurrentColor(QColor("red"));
  properlyUpdateGeometry();
}

void EditToolWidget::appendTool(ToolType type, const QString& tool_icon, QWidget* detail_widget, const std::string& tip,
                                std::function<void(ToolStru*)> func_) {
  // tools_ owns this record, and the click handler below holds a bare pointer to it, so the record
  // has to live as long as the button can be clicked.
  auto* stru = new ToolStru;
  auto* button = new QToolButton;
  button->setFont(GetFontIcon(GetDevicePixelRatioSize(kToolGlyphPixels)));
  button->setFixedSize(GetDevicePixelRatioSize(kButtonWidth), GetDevicePixelRatioSize(kButtonWidth));
  // Types below MaxEditType keep a pressed state, which their handlers read to tell opening from
  // closing; the others act as plain push buttons.
  button->setCheckable(type < MaxEditType);
  button->setText(tool_icon);
  button->setCursor(Qt::PointingHandCursor);
  button->setToolTip(Localized(tip.c_str()));
  button->setStyleSheet(kToolButtonStyle);
  stru->button = button;
  stru->detail_widget = detail_widget;
  connect(button, &QToolButton::clicked, this, [stru, func_] { func_(stru); });
  auto found = tools_.find(type);
  if (found != tools_.end())
    delete found->second;
  tools_[type] = stru;
  // Adding it to the layout gives the button its parent, menu_bar_, which then owns it.
  menu_bar_->layout()->addWidget(button);
}

// Gives nullptr for a type that was not added.
QToolButton* EditToolWidget::toolButton(ToolType type) const {
  auto found = tools_.find(type);
  return found == tools_.end() ? nullptr : found->second->button;
}

// Makes `stru` the selected tool and closes the previous one; this, not a button group, keeps a
// single tool checked. `before_show` runs first and even when the tool is already selected, so the
// shared pen panel has its parts set before it appears. When one drawing tool follows another, the
// same panel is hidden and shown again.
void EditToolWidget::showDetailWidget(ToolStru* stru, std::function<void()> before_show) {
  if (before_show)
    before_show();
  if (stru != selected_tool_) {
    hideDetailWidget();
    selected_tool_ = stru;
    stru->button->setChecked(true);
    if (stru->detail_widget)
      stru->detail_widget->show();
  }
  properlyUpdateGeometry();
}

// Clears the selection but leaves the bar's height alone; a caller that wants the bar to shrink
// calls properlyUpdateGeometry() afterwards. Without a selected tool it does nothing.
void EditToolWidget::hideDetailWidget() {
  if (!selected_tool_)
    return;
  selected_tool_->button->setChecked(false);
  if (selected_tool_->detail_widget)
    selected_tool_->detail_widget->hide();
  selected_tool_ = nullptr;
}

// Sets the height to the button row plus the open panel: two rows of 44 give 88, and 44 remains
// when no panel is open. isHidden() is used because isVisible() would be false for an open panel
// while the bar itself is not shown.
void EditToolWidget::properlyUpdateGeometry() {
  int height = menu_bar_->height();
  if (selected_tool_ && selected_tool_->detail_widget && !selected_tool_->detail_widget->isHidden())
    height += selected_tool_->detail_widget->height();
  setFixedHeight(height);
}

// Returns to no selected tool without emitting a signal; pen, font and colours keep their values.
void EditToolWidget::reset() {
  hideDetailWidget();
  properlyUpdateGeometry();
}

// Stays in force for later calls in the process; an empty function brings the real dialog back.
void EditToolWidget::SetColorDialogRunnerForTesting(std::function<QColor(const QColor&)> runner) {
  ColorDialogRunner() = std::move(runner);
}

// Blocks in the dialog's own event loop until the user decides, and returns an invalid colour on
// cancel, which callers test with isValid().
QColor EditToolWidget::ExecColorDialog(const QColor& default_color, QWidget* w) {
  if (ColorDialogRunner())
    return ColorDialogRunner()(default_color);
  // Kept for every later call; the guard notices when the first caller's parent took it away.
  static QPointer<QColorDialog> dialog;
  if (!dialog)
    dialog = new QColorDialog(w);
  // Needed on each call, since a reused dialog would otherwise open with the colour of its last
  // use.
  dialog->setCurrentColor(default_color);
  if (dialog->exec() != QDialog::Accepted)
    return QColor();
  return dialog->selectedColor();
}

void EditToolWidget::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), kBarColor);
}

}  // namespace client_zell
