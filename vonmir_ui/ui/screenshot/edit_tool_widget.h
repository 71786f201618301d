// The capture edit toolbar: a dark bar of six drawing tools and four commands shown next to a locked region,
// with an option panel below the row for the chosen tool (pen sizes and colours, or the text font and
// colour). It draws nothing itself: it reports the chosen tool or command and every change of pen, font and
// text colour through signals. UI thread only.
#ifndef VONMIR_UI_UI_SCREENSHOT_EDIT_TOOL_WIDGET_H_
#define VONMIR_UI_UI_SCREENSHOT_EDIT_TOOL_WIDGET_H_

#include <functional>
#include <map>
#include <string>

#include <QColor>
#include <QFont>
#include <QPen>
#include <QToolButton>
#include <QWidget>

#include "vonmir_ui/ui/screenshot/easy_widget.h"
#include "vonmir_ui/ui/screenshot/paint_controller.h"

class QButtonGroup;
class QComboBox;
class QHBoxLayout;
class QLabel;

namespace client_zell {

struct ToolStru {
  QToolButton* button = nullptr;
  // The tool's option panel; null for the commands.
  QWidget* detail_widget = nullptr;
};

// A pen width shown as a dot of twice that width, blue when chosen.
class PenSizeButton : public QToolButton {
  Q_OBJECT

 public:
  explicit PenSizeButton(QWidget* parent);

  int pen_size_ = 1;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor normal_{Qt::gray};
  QColor selected_{Qt::blue};
};

// A round colour swatch.
class ColorButton : public QToolButton {
  Q_OBJECT

 public:
  explicit ColorButton(QWidget* parent);

  QColor color_{Qt::black};
  QColor border_{Qt::white};

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class PenSelectWidget : public QWidget {
  Q_OBJECT

 public:
  explicit PenSelectWidget(QWidget* parent);

  PenSizeButton* addPenSizeButton(QHBoxLayout* layout, int size);
  QToolButton* addPenColorButton(QHBoxLayout* layout, const QString& color);
  QToolButton* addCustomColorButton(QHBoxLayout* layout);
  void setPenSizePartVisible(bool visible);
  void setColorPartVisible(bool visible);
  void setSeparatorVisible(bool visible);
  void moveColorCheckedLabel(QToolButton* button);
  // Neither emits.
  void setCurrentSize(int size);
  void setCurrentColor(const QColor& color);

  QColor color() const { return color_; }
  int size() const { return size_; }
  QButtonGroup* sizeButtons() const { return pen_size_buttons_; }
  QButtonGroup* colorButtons() const { return color_buttons_; }
  QWidget* separator() const { return separator_; }
  QLabel* checkMark() const { return color_checked_label_; }

 signals:
  void colorChanged(const QColor& color);
  void penSizeChanged(int pen_size);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void init();

  QColor color_{Qt::red};
  int size_ = 2;
  QButtonGroup* pen_size_buttons_ = nullptr;
  QButtonGroup* color_buttons_ = nullptr;
  QWidget* separator_ = nullptr;
  QLabel* color_checked_label_ = nullptr;
};

class TextSelectWidget : public QWidget {
  Q_OBJECT

 public:
  explicit TextSelectWidget(QWidget* parent);

  // Emits fontChanged once when the size entry changes.
  void setCurrentFont(const QFont& font);
  void setCurrentColor(const QColor& color) { color_ = color; }

  QToolButton* boldButton() const { return bold_button_; }
  QToolButton* italicButton() const { return italic_button_; }
  QToolButton* underlineButton() const { return underline_button_; }
  QToolButton* colorButton() const { return color_button_; }
  QComboBox* fontFamilyBox() const { return font_family_box_; }
  QComboBox* fontSizeBox() const { return font_size_box_; }

 signals:
  void fontChanged(const QFont& font);
  void colorChanged(const QColor& color);

 private:
  void init();
  QToolButton* addStyleButton(QHBoxLayout* layout, const char* glyph, const char* tip);

  QColor color_;
  QFont font_;
  QToolButton* bold_button_ = nullptr;
  QToolButton* italic_button_ = nullptr;
  QToolButton* underline_button_ = nullptr;
  QToolButton* color_button_ = nullptr;
  QComboBox* font_family_box_ = nullptr;
  QComboBox* font_size_box_ = nullptr;
};

class EditToolWidget : public EasyWidget {
  Q_OBJECT

 public:
  explicit EditToolWidget(QWidget* parent);
  ~EditToolWidget() override;

  void InitTools();
  void appendTool(ToolType type, const QString& tool_icon, QWidget* detail_widget, const std::string& tip,
                  std::function<void(ToolStru*)> func_);
  void showDetailWidget(ToolStru* stru, std::function<void()> before_show = nullptr);
  void hideDetailWidget();
  void properlyUpdateGeometry();
  void reset();

  // One dialog serves every call; a cancelled dialog gives an invalid colour.
  static QColor ExecColorDialog(const QColor& default_color, QWidget* w);
  // Tests answer the dialog through this instead of running it.
  static void SetColorDialogRunnerForTesting(std::function<QColor(const QColor&)> runner);

  QToolButton* toolButton(ToolType type) const;
  PenSelectWidget* penSelectWidget() const { return pen_select_widget_; }
  TextSelectWidget* textSelectWidget() const { return text_select_widget_; }

  QFont font_;
  QColor text_color_;
  QPen pen_;

 signals:
  void toolActivated(ToolType type);
  void fontChanged(const QFont& font);
  void textColorChanged(const QColor& color);
  void penChanged(const QPen& pen);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void appendDrawTool(ToolType type, const char* glyph, const char* tip, bool colors, bool sizes);

  std::map<ToolType, ToolStru*> tools_;
  ToolStru* selected_tool_ = nullptr;
  QWidget* menu_bar_ = nullptr;
  PenSelectWidget* pen_select_widget_ = nullptr;
  TextSelectWidget* text_select_widget_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_SCREENSHOT_EDIT_TOOL_WIDGET_H_
