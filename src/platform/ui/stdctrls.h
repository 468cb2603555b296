// Standard controls: panel, bevel, label, buttons (button, speed button, toolbar with tool
// buttons), check box, radio button, edit, memo, combo box, group box, page control with
// tab sheets, image list.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/controls.h"

namespace ui {

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
enum class TBevelCut { bvNone, bvLowered, bvRaised };

class TPanel : public TCustomControl {
  public:
    explicit TPanel(TComponent* AOwner);
    std::string ClassName() const override { return "TPanel"; }
    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut b);
    TBevelCut BevelInner() const { return bevelInner_; }
    void SetBevelInner(TBevelCut b);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int w);
    TAlignment Alignment = TAlignment::taCenter;
    TRect AlignRect() const override;

  private:
    TBevelCut bevelOuter_ = TBevelCut::bvRaised, bevelInner_ = TBevelCut::bvNone;
    int borderWidth_ = 0;
};

enum class TBevelShape {
    bsBox,
    bsFrame,
    bsTopLine,
    bsBottomLine,
    bsLeftLine,
    bsRightLine,
    bsSpacer
};
enum class TBevelStyle { bsLowered, bsRaised };

class TBevel : public TGraphicControl {
  public:
    explicit TBevel(TComponent* AOwner) : TGraphicControl(AOwner) {}
    std::string ClassName() const override { return "TBevel"; }
    TBevelShape Shape() const { return shape_; }
    void SetShape(TBevelShape s);
    TBevelStyle Style() const { return style_; }
    void SetStyle(TBevelStyle s);

  private:
    TBevelShape shape_ = TBevelShape::bsBox;
    TBevelStyle style_ = TBevelStyle::bsLowered;
};

// A text label. Its accelerator (Alt+letter) focuses `FocusControl`.
class TLabel : public TGraphicControl {
  public:
    explicit TLabel(TComponent* AOwner);
    std::string ClassName() const override { return "TLabel"; }
    TWinControl* FocusControl() const { return focusControl_.get(); }
    void SetFocusControl(TWinControl* c) { focusControl_ = c; }
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    bool Transparent = true;
    // The renderer sizes the label to its text (a right-aligned label keeps its right edge).
    bool AutoSize = true;
    bool DialogChar(char32_t ch) override;

  private:
    TRef<TWinControl> focusControl_;
    TAlignment alignment_ = TAlignment::taLeftJustify;
};

// A push button. Its click sets the form's modal result when `ModalResult` is not mrNone;
// `Default` buttons take Enter and `Cancel` buttons Escape.
class TButton : public TWinControl {
  public:
    explicit TButton(TComponent* AOwner);
    std::string ClassName() const override { return "TButton"; }
    bool Default = false;
    bool Cancel = false;
    int ModalResult = 0;
    void Click() override;
    bool DialogChar(char32_t ch) override;
    void DefaultKeyPress(wchar_t& key) override;
};

enum class TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// The component pack's button: a button with a glyph and an optional flat look.
class TcxButton : public TButton {
  public:
    using TButton::TButton;
    std::string ClassName() const override { return "TcxButton"; }
    const TGlyph& Glyph() const { return glyph_; }
    void SetGlyph(const TGlyph& g);
    bool Flat = false;
    TButtonLayout Layout = TButtonLayout::blGlyphLeft;

  private:
    TGlyph glyph_;
};

// A speed button: paints on its parent, never takes the focus; flat, with a glyph beside or
// above the caption. Its accelerator clicks it.
class TSpeedButton : public TGraphicControl {
  public:
    explicit TSpeedButton(TComponent* AOwner);
    std::string ClassName() const override { return "TSpeedButton"; }
    bool Flat() const { return flat_; }
    void SetFlat(bool v);
    const TGlyph& Glyph() const { return glyph_; }
    void SetGlyph(const TGlyph& g);
    int NumGlyphs = 1;
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout l);
    bool Down() const { return down_; }
    void SetDown(bool v);
    int GroupIndex = 0;
    bool DialogChar(char32_t ch) override;

  private:
    bool flat_ = false;
    TGlyph glyph_;
    TButtonLayout layout_ = TButtonLayout::blGlyphLeft;
    bool down_ = false;
};

class TImageList : public TComponent {
  public:
    explicit TImageList(TComponent* AOwner) : TComponent(AOwner) {}
    std::string ClassName() const override { return "TImageList"; }
    int Width = 16, Height = 16;
    // Adds an image and returns its index.
    int Add(const TGlyph& g) {
        images_.push_back(g);
        return static_cast<int>(images_.size()) - 1;
    }
    int Count() const { return static_cast<int>(images_.size()); }
    // The image at `index`; an empty glyph when out of range.
    TGlyph Get(int index) const {
        return index >= 0 && index < Count() ? images_[static_cast<size_t>(index)] : TGlyph{};
    }

  private:
    std::vector<TGlyph> images_;
};

// A toolbar lines up its visible children from left to right; tool buttons take
// `ButtonWidth` x `ButtonHeight`, separators their own width, other controls keep their width.
class TToolBar : public TWinControl {
  public:
    explicit TToolBar(TComponent* AOwner);
    std::string ClassName() const override { return "TToolBar"; }
    int ButtonWidth() const { return buttonWidth_; }
    int ButtonHeight() const { return buttonHeight_; }
    void SetButtonSize(int width, int height);
    bool Flat = false;
    bool ShowCaptions = false;
    TImageList* Images = nullptr;

  protected:
    void ArrangeChildren() override;

  private:
    int buttonWidth_ = 23, buttonHeight_ = 22;
};

enum class TToolButtonStyle { tbsButton, tbsCheck, tbsSeparator, tbsDivider };

class TToolButton : public TGraphicControl {
  public:
    explicit TToolButton(TComponent* AOwner);
    std::string ClassName() const override { return "TToolButton"; }
    TToolButtonStyle Style() const { return style_; }
    void SetStyle(TToolButtonStyle s);
    int ImageIndex = -1;
    bool IsSeparator() const {
        return style_ == TToolButtonStyle::tbsSeparator || style_ == TToolButtonStyle::tbsDivider;
    }
    bool DialogChar(char32_t ch) override;

  private:
    TToolButtonStyle style_ = TToolButtonStyle::tbsButton;
};

enum class TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// A check box. Changing `Checked` (by the user or by code) runs OnClick, as on the platform.
class TCheckBox : public TWinControl {
  public:
    explicit TCheckBox(TComponent* AOwner);
    std::string ClassName() const override { return "TCheckBox"; }
    bool Checked() const { return checked_; }
    void SetChecked(bool v);
    bool DialogChar(char32_t ch) override;
    void DefaultKeyPress(wchar_t& key) override;

  private:
    bool checked_ = false;
};

// A radio button; checking it unchecks the radio buttons of the same parent and runs OnClick.
class TRadioButton : public TWinControl {
  public:
    explicit TRadioButton(TComponent* AOwner);
    std::string ClassName() const override { return "TRadioButton"; }
    bool Checked() const { return checked_; }
    void SetChecked(bool v);
    bool DialogChar(char32_t ch) override;

  private:
    bool checked_ = false;
};

// A single-line text box. Changing the text runs OnChange.
class TCustomEdit : public TWinControl {
  public:
    explicit TCustomEdit(TComponent* AOwner);
    std::string ClassName() const override { return "TCustomEdit"; }
    std::string Text() const override { return text_; }
    void SetText(const std::string& s) override;
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v);
    int MaxLength = 0;
    // Not 0: the text is a secret, shown as this character repeated (set before showing).
    char PasswordChar = 0;
    TNotifyEvent OnChange;
    // Overwrites the text in memory, then empties it (for a secret once it was used).
    void WipeText();
    // Selects the whole text (typing then replaces it).
    void SelectAll();
    bool AllSelected() const { return allSelected_; }
    void DefaultKeyPress(wchar_t& key) override;

  protected:
    std::string text_;
    bool readOnly_ = false;
    bool allSelected_ = false;
};

class TEdit : public TCustomEdit {
  public:
    using TCustomEdit::TCustomEdit;
    std::string ClassName() const override { return "TEdit"; }
};

// A multi-line text box: Text is its lines joined by "\n". Enter is its own (a new line)
// while `WantReturns`.
class TMemo : public TCustomEdit {
  public:
    using TCustomEdit::TCustomEdit;
    std::string ClassName() const override { return "TMemo"; }
    bool WantReturns = true;
    bool WantTabs = false;
    std::vector<std::string> Lines() const;
    void SetLines(const std::vector<std::string>& lines);
    bool WantsKey(WORD key, TShiftState shift) const override;
    void DefaultKeyPress(wchar_t& key) override;
};

enum class TComboBoxStyle { csDropDown, csDropDownList };

// A combo box. In the drop-down-list style the text is always one of the items. The user's
// choice runs OnChange (then OnClick); setting ItemIndex by code runs nothing.
class TComboBox : public TWinControl {
  public:
    explicit TComboBox(TComponent* AOwner);
    std::string ClassName() const override { return "TComboBox"; }
    TComboBoxStyle Style = TComboBoxStyle::csDropDown;
    const std::vector<std::string>& Items() const { return items_; }
    void SetItems(const std::vector<std::string>& items);
    void AddItem(const std::string& s);
    void DeleteItem(int index);
    void ClearItems();
    int IndexOf(const std::string& s) const;
    int ItemIndex() const { return itemIndex_; }
    // -1 clears the selection; an index out of range raises EInvalidOperation.
    void SetItemIndex(int index);
    std::string Text() const override;
    void SetText(const std::string& s) override;
    // The user picks item `index` (runs OnChange and OnClick).
    void Select(int index);
    TNotifyEvent OnChange;
    bool WantsKey(WORD key, TShiftState shift) const override;
    void DefaultKeyDown(WORD& key, TShiftState shift) override;

  private:
    std::vector<std::string> items_;
    int itemIndex_ = -1;
    std::string text_;
};

class TGroupBox : public TCustomControl {
  public:
    explicit TGroupBox(TComponent* AOwner);
    std::string ClassName() const override { return "TGroupBox"; }
    TRect AlignRect() const override;
};

class TPageControl;

class TTabSheet : public TWinControl {
  public:
    explicit TTabSheet(TComponent* AOwner);
    std::string ClassName() const override { return "TTabSheet"; }
    TPageControl* PageControl() const;
    void SetPageControl(TPageControl* pc);
    int PageIndex() const;
    bool TabVisible = true;
};

class TPageControl : public TWinControl {
  public:
    explicit TPageControl(TComponent* AOwner);
    std::string ClassName() const override { return "TPageControl"; }
    int PageCount() const;
    TTabSheet* Pages(int i) const;
    TTabSheet* ActivePage() const { return activePage_.get(); }
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const;
    void SetActivePageIndex(int i);
    // The user picks a tab: OnChanging may refuse, OnChange follows.
    void SelectPage(TTabSheet* page);
    TNotifyEvent OnChange;
    std::function<void(TObject* Sender, bool& AllowChange)> OnChanging;
    TRect AlignRect() const override;
    // Alt+letter of a tab's caption selects that tab (also a tab not shown yet).
    bool DialogChar(char32_t ch) override;
    // Height of the tab row above the pages.
    static constexpr int kTabHeight = 24;

  protected:
    void ArrangeChildren() override;

  private:
    friend class TTabSheet;
    TRef<TTabSheet> activePage_;
};

}  // namespace ui
