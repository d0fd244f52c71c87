// The toolkit's dialog window: GTK widgets in a GtkFixed at the template's
// rectangles, mapped to pixels with base units measured from the dialog's
// own font.
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/ui/dialog_window.h"
#include "platform/ui/toolkit.h"

namespace ui {

namespace {

constexpr char kSample[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// Must equal the number of letters in kSample, as the measured width is divided by it.
constexpr int kSampleLetters = 52;

// Gives every dialog its own CSS class, so two open dialogs with different fonts do not style each
// other.
std::atomic<unsigned> g_dialogSerial{0};

// The family a template's typeface stands for: the logical shell font is the
// desktop's own interface font.
std::string FontFamily(const std::u16string& typeface) {
  if (!typeface.empty() && typeface != u"MS Shell Dlg" && typeface != u"MS Shell Dlg 2")
    return plat::ToUtf8(typeface);
  // Stays in use when the desktop has no font setting or the setting names no family.
  std::string family = "Sans";
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-font-name", &name, nullptr);
  if (name) {
    PangoFontDescription* desc = pango_font_description_from_string(name);
    // The family string belongs to the description, so it is copied before the description is
    // freed.
    if (const char* f = pango_font_description_get_family(desc); f && *f) family = f;
    pango_font_description_free(desc);
    g_free(name);
  }
  return family;
}

// A CSS string literal.
std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    // A quote or backslash in a typeface would otherwise end or alter the string. A raw line break
    // is not allowed inside a CSS string, so it is dropped.
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') continue;
    out += c;
  }
  return out + "\"";
}

// The dialog's font on every widget of it, and trimmed minimum sizes and
// paddings, so that no control asks for more than its rectangle: the
// theme's sizes are made for free layouts, not for dialog units.
std::string DialogCss(const std::string& cls, const DialogTemplate& t) {
  // The provider is installed for the whole screen, so each selector starts with the dialog's
  // class; an unscoped rule would restyle the program's other windows.
  const std::string scope = "." + cls;
  std::string css;
  css += "window" + scope + ", window" + scope + " * {";
  css += " font-family: " + Quoted(FontFamily(t.typeface)) + ";";
  // A template without a font block has size 0 and gets 8 points.
  css += " font-size: " + std::to_string(t.pointSize > 0 ? t.pointSize : 8) + "pt;";
  // Weights are cut down to whole hundreds, so 450 becomes 400; values outside 100 to 900,
  // including an absent 0, become 400 as well.
  css += " font-weight: " + std::to_string(t.weight >= 100 && t.weight <= 900 ? t.weight / 100 * 100 : 400) + ";";
  css += std::string(" font-style: ") + (t.italic ? "italic" : "normal") + "; }\n";
  css += scope + " button { min-height: 0; min-width: 0; padding: 0 4px; }\n";
  css += scope + " checkbutton { min-height: 0; padding: 0; }\n";
  css += scope + " checkbutton check { min-width: 11px; min-height: 11px; margin: 0 4px 0 0; padding: 0; }\n";
  css += scope + " combobox button { min-height: 0; padding: 0 2px 0 4px; }\n";
  css += scope + " combobox arrow { min-width: 10px; min-height: 0; }\n";
  css += scope + " scale { min-height: 0; padding: 0; }\n";
  // Windows' etched line: a dark and a light line.
  css += scope + " separator { min-height: 0; background: none;"
                 " border-top: 1px solid alpha(currentColor, 0.35); border-bottom: 1px solid rgba(255, 255, 255, 0.9); }\n";
  return css;
}

class GtkDialogWindow;

// One template item tied to its GTK widget. The widget and label pointers are borrowed: they live
// as long as the dialog's window. The label is null for etched lines, drop-down lists and
// trackbars, which makes the text calls do nothing there. The kind is worked out once and guards
// the casts, since a GTK cast to the wrong type fails.
class GtkDialogControl final : public DialogControl {
 public:
  GtkDialogControl(GtkDialogWindow& owner, const DialogItem& item, GtkWidget* widget, GtkLabel* label)
      : owner_(owner), id_(item.id), kind_(item.Kind()), widget_(widget), label_(label) {}

  int Id() const override { return id_; }
  ControlKind Kind() const override { return kind_; }
  GtkWidget* Widget() const { return widget_; }

  void SetText(std::string_view text) override {
    // Copied because a string_view need not end in a zero, which GTK expects.
    if (label_) gtk_label_set_text(label_, std::string(text).c_str());
  }
  std::string Text() const override { return label_ ? gtk_label_get_text(label_) : ""; }

  void SetChecked(bool checked) override {
    if (kind_ != ControlKind::CheckBox) return;
    // GTK emits "toggled" for changes made by code too, hence the block around the call.
    Blocked([&] { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget_), checked); });
  }
  bool IsChecked() const override {
    return kind_ == ControlKind::CheckBox && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget_));
  }

  void ResetContent() override {
    if (kind_ != ControlKind::DropDownList) return;
    // Emptying the list also clears the selection, which can emit "changed".
    Blocked([&] { gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(widget_)); });
  }
  void AddString(std::string_view text) override {
    if (kind_ != ControlKind::DropDownList) return;
    Blocked([&] { gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(widget_), std::string(text).c_str()); });
  }
  void SetCurSel(int index) override {
    if (kind_ != ControlKind::DropDownList) return;
    // GTK's -1 stands for no selection. With three entries, 2 selects the last, while 3 and -5
    // both clear.
    const int active = index >= 0 && index < Count() ? index : -1;
    Blocked([&] { gtk_combo_box_set_active(GTK_COMBO_BOX(widget_), active); });
  }
  int CurSel() const override {
    return kind_ == ControlKind::DropDownList ? gtk_combo_box_get_active(GTK_COMBO_BOX(widget_)) : -1;
  }
  int Count() const override {
    if (kind_ != ControlKind::DropDownList) return 0;
    // A null parent counts the top-level rows, which are the entries of the list.
    return gtk_tree_model_iter_n_children(gtk_combo_box_get_model(GTK_COMBO_BOX(widget_)), nullptr);
  }
  std::string ItemText(int index) const override {
    if (kind_ != ControlKind::DropDownList || index < 0) return {};
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(widget_));
    GtkTreeIter iter;
    if (!gtk_tree_model_iter_nth_child(model, &iter, nullptr, index)) return {};
    gchar* text = nullptr;
    // Column 0 holds the text in a GtkComboBoxText. The model hands out a copy, which has to be
    // freed.
    gtk_tree_model_get(model, &iter, 0, &text, -1);
    std::string out = text ? text : "";
    g_free(text);
    return out;
  }

  void SetRange(int min, int max) override {
    if (kind_ != ControlKind::Trackbar) return;
    // GTK refuses a range whose minimum is above its maximum, so a reversed one shrinks to a
    // point: 10 to 3 becomes 10 to 10.
    if (max < min) max = min;
    // Narrowing the range can move the position, which would emit "value-changed" if it were not
    // blocked.
    Blocked([&] { gtk_range_set_range(GTK_RANGE(widget_), min, max); });
  }
  void SetTickFrequency(int frequency) override {
    // The template asks for no tick marks; the frequency is only kept.
    tickFrequency_ = frequency;
  }
  void SetPos(int position) override {
    if (kind_ != ControlKind::Trackbar) return;
    Blocked([&] { gtk_range_set_value(GTK_RANGE(widget_), position); });
  }
  int Pos() const override {
    // GTK holds the value as a double; rounding avoids losing one when it lies just below a whole
    // number.
    return kind_ == ControlKind::Trackbar ? int(std::lround(gtk_range_get_value(GTK_RANGE(widget_)))) : 0;
  }

  void Connect(const char* signal, GCallback callback) {
    // The control itself is the callback's data, and the handler id is kept so that Blocked and
    // Disconnect can find it again.
    handlers_.push_back(g_signal_connect(widget_, signal, callback, this));
  }
  // Has to run while the widget still exists. Clearing the list makes a second call harmless.
  void Disconnect() {
    for (gulong h : handlers_) g_signal_handler_disconnect(widget_, h);
    handlers_.clear();
  }
  GtkDialogWindow& Owner() { return owner_; }

 private:
  // Code that changes the control notifies nobody.
  template <typename Fn>
  void Blocked(Fn fn) {
    // Only the handlers made by Connect are held back; GTK's own keep the widget up to date.
    // Blocks are counted, so each needs its unblock.
    for (gulong h : handlers_) g_signal_handler_block(widget_, h);
    fn();
    for (gulong h : handlers_) g_signal_handler_unblock(widget_, h);
  }

  GtkDialogWindow& owner_;
  int id_;
  ControlKind kind_;
  GtkWidget* widget_;
  GtkLabel* label_;
  std::vector<gulong> handlers_;
  int tickFrequency_ = 1;
};

// Owns the top-level window, its style provider and the control objects. Build must succeed before
// the other methods are used, as they expect a window; CreateDialogWindow sees to that. User
// actions travel from GTK signal to static callback to Emit to the handler.
class GtkDialogWindow final : public DialogWindow {
 public:
  GtkDialogWindow() = default;
  ~GtkDialogWindow() override {
    // Signals go first, so that tearing down the widgets cannot call into controls or a handler
    // about to disappear. The null checks let this also clean up after a Build that stopped
    // halfway.
    for (auto& c : controls_) c->Disconnect();
    if (window_) {
      g_signal_handlers_disconnect_by_data(window_, this);
      // Destroying the window takes its child widgets along and drops GTK's reference; the next
      // line gives back the one taken in Build.
      gtk_widget_destroy(window_);
      g_object_unref(window_);
    }
    if (css_) {
      // The screen holds its own reference to the provider, so the rules would outlive the dialog
      // if it were not removed.
      gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css_));
      g_object_unref(css_);
    }
  }

  // Goes from style to window to measurement to controls, since each stage needs the one before.
  // On false the object is only fit to be destroyed.
  bool Build(const DialogTemplate& t, std::string* why) {
    if (t.cx <= 0 || t.cy <= 0) {
      if (why) *why = "the dialog has no size";
      return false;
    }
    const std::string cls = "dp-dialog-" + std::to_string(++g_dialogSerial);
    css_ = gtk_css_provider_new();
    GError* error = nullptr;
    const std::string css = DialogCss(cls, t);
    if (!gtk_css_provider_load_from_data(css_, css.c_str(), gssize(css.size()), &error)) {
      if (why) *why = std::string("the dialog's style does not load: ") + (error ? error->message : "");
      if (error) g_error_free(error);
      return false;
    }
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css_),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // GTK owns the first reference to a top-level window; this extra one keeps the pointer valid
    // until the destructor.
    g_object_ref(window_);
    // Must come before the measuring below, or the base units would come from the theme's font
    // instead of the dialog's.
    gtk_style_context_add_class(gtk_widget_get_style_context(window_), cls.c_str());
    gtk_window_set_title(GTK_WINDOW(window_), plat::ToUtf8(t.title).c_str());
    // A window that cannot be resized takes its size from its content, here the size requested for
    // the GtkFixed.
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKey), this);

    units_ = MeasureBaseUnits(window_);
    if (units_.x <= 0 || units_.y <= 0) {
      if (why) *why = "the dialog's font has no size";
      return false;
    }
    GtkWidget* fixed = gtk_fixed_new();
    // With base units 6 by 13, a dialog of 200 by 100 units becomes 300 by 163 pixels; 162.5 is
    // rounded up.
    const PixelRect size = MapDialogRect(0, 0, t.cx, t.cy, units_);
    gtk_widget_set_size_request(fixed, size.width, size.height);
    gtk_container_add(GTK_CONTAINER(window_), fixed);
    gtk_widget_show(fixed);

    for (size_t i = 0; i < t.items.size(); ++i) {
      const DialogItem& item = t.items[i];
      GtkLabel* label = nullptr;
      GtkWidget* w = MakeWidget(item, label);
      if (!w) continue;  // a class the dialog builder does not know stays out
      const PixelRect r = MapDialogRect(item.x, item.y, item.cx, item.cy, units_);
      // Named by position in the template, not by id, so names stay distinct when ids repeat.
      // Skipped items still use up their number.
      gtk_widget_set_name(w, ("dp-control-" + std::to_string(i)).c_str());
      // GTK reads -1 as "no request", which would bring back the natural size, so negative sizes
      // are raised to 0.
      gtk_widget_set_size_request(w, std::max(r.width, 0), std::max(r.height, 0));
      gtk_fixed_put(GTK_FIXED(fixed), w, r.x, r.y);
      if (item.style & style::kDisabled) gtk_widget_set_sensitive(w, FALSE);
      if (item.style & style::kVisible) gtk_widget_show(w);
      auto control = std::make_unique<GtkDialogControl>(*this, item, w, label);
      // Text given as an ordinal is not a string to show; such a control keeps an empty label.
      if (!item.text.ordinal) control->SetText(plat::ToUtf8(item.text.name));
      // Signals are connected after the first text is in place, and before the control can be
      // reached from outside.
      ConnectSignals(*control);
      controls_.push_back(std::move(control));
    }
    // Realised now, so the window exists (hidden) before it is first shown.
    gtk_widget_realize(window_);
    return true;
  }

  void SetHandler(Handler handler) override { handler_ = std::move(handler); }
  DialogControl* Control(int id) override {
    // A linear search in template order, so of several controls that share an id the later ones
    // cannot be reached this way.
    for (auto& c : controls_)
      if (c->Id() == id) return c.get();
    return nullptr;
  }
  void SetTitle(std::string_view title) override { gtk_window_set_title(GTK_WINDOW(window_), std::string(title).c_str()); }
  std::string Title() const override {
    const char* t = gtk_window_get_title(GTK_WINDOW(window_));
    return t ? t : "";
  }
  void Show() override {
    gtk_widget_show(window_);
    // Present also raises a dialog that is already visible but covered by other windows.
    gtk_window_present(GTK_WINDOW(window_));
  }
  void Hide() override { gtk_widget_hide(window_); }
  bool IsVisible() const override { return gtk_widget_get_visible(window_); }

  void Emit(DialogEvent::Kind kind, int id, int code) {
    // Without a handler the event is dropped, not kept for one set later.
    if (handler_) handler_(DialogEvent{kind, id, code});
  }

 private:
  static DialogBaseUnits MeasureBaseUnits(GtkWidget* widget) {
    // The layout takes its font from the widget's style, which is how the CSS set in Build reaches
    // the measurement.
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, kSample);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    // Adding half the letter count rounds to nearest: 340 pixels over 52 letters is 6.54 and gives
    // 7, where plain division gives 6.
    return DialogBaseUnits{(width + kSampleLetters / 2) / kSampleLetters, height};
  }

  // A label that gives way when its text is longer than its rectangle, so the
  // rectangle holds.
  static GtkLabel* NewLabel() {
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    // Showing a parent does not show its children, so a label inside a button or frame has to be
    // made visible itself.
    gtk_widget_show(label);
    return GTK_LABEL(label);
  }

  // Creates the bare widget for an item and passes back its label where the kind has one. Size,
  // position, visibility and signals are left to Build. Null means the item is left out.
  GtkWidget* MakeWidget(const DialogItem& item, GtkLabel*& label) {
    switch (item.Kind()) {
      case ControlKind::PushButton: {
        GtkWidget* b = gtk_button_new();
        label = NewLabel();
        // The button gets a label of its own rather than GTK's built-in one, so that it can be
        // shortened and reached through SetText.
        gtk_container_add(GTK_CONTAINER(b), GTK_WIDGET(label));
        return b;
      }
      case ControlKind::CheckBox: {
        GtkWidget* b = gtk_check_button_new();
        label = NewLabel();
        gtk_label_set_xalign(label, 0);
        gtk_container_add(GTK_CONTAINER(b), GTK_WIDGET(label));
        return b;
      }
      case ControlKind::GroupBox: {
        GtkWidget* f = gtk_frame_new(nullptr);
        label = NewLabel();
        gtk_frame_set_label_widget(GTK_FRAME(f), GTK_WIDGET(label));
        return f;
      }
      case ControlKind::Label: {
        label = NewLabel();
        const uint32_t align = item.style & style::kStaticTypeMask;
        // Where the line sits in the rectangle; the justification below only affects how several
        // lines line up with each other.
        const float x = align == style::kStaticCenter ? 0.5f : align == style::kStaticRight ? 1.0f : 0.0f;
        gtk_label_set_xalign(label, x);
        gtk_label_set_justify(label, align == style::kStaticCenter  ? GTK_JUSTIFY_CENTER
                                     : align == style::kStaticRight ? GTK_JUSTIFY_RIGHT
                                                                    : GTK_JUSTIFY_LEFT);
        gtk_label_set_yalign(label, (item.style & style::kStaticCenterImage) ? 0.5f : 0.0f);
        gtk_widget_hide(GTK_WIDGET(label));  // shown by its style, as every control
        return GTK_WIDGET(label);
      }
      case ControlKind::EtchedLine:
        return gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
      case ControlKind::DropDownList: {
        GtkWidget* c = gtk_combo_box_text_new();
        GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(c));
        // The text is drawn by cell renderers, not by a label, so shortening has to be set on
        // them. Only the list is freed afterwards; the renderers belong to the combo box.
        for (GList* l = cells; l; l = l->next) g_object_set(l->data, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
        g_list_free(cells);
        return c;
      }
      case ControlKind::Trackbar: {
        // Starts at 0 in a range of 0 to 100, with steps of 1 and pages of 10. The page size is 0
        // because a scale would otherwise stop that much short of its maximum.
        GtkAdjustment* adj = gtk_adjustment_new(0, 0, 100, 1, 10, 0);
        GtkWidget* s = gtk_scale_new(GTK_ORIENTATION_HORIZONTAL, adj);
        gtk_scale_set_draw_value(GTK_SCALE(s), FALSE);
        gtk_scale_set_digits(GTK_SCALE(s), 0);
        // Makes dragging settle on whole numbers, so that Pos matches what the user set.
        gtk_range_set_round_digits(GTK_RANGE(s), 0);
        return s;
      }
      case ControlKind::Unsupported:
        break;
    }
    return nullptr;
  }

  void ConnectSignals(GtkDialogControl& c) {
    switch (c.Kind()) {
      case ControlKind::PushButton:
        c.Connect("clicked", G_CALLBACK(OnClicked));
        break;
      case ControlKind::CheckBox:
        // "toggled" comes after the state has changed, so a handler that calls IsChecked reads the
        // new value.
        c.Connect("toggled", G_CALLBACK(OnClicked));
        break;
      case ControlKind::DropDownList:
        c.Connect("changed", G_CALLBACK(OnComboChanged));
        break;
      case ControlKind::Trackbar:
        c.Connect("value-changed", G_CALLBACK(OnValueChanged));
        break;
      // Group boxes, labels and etched lines send nothing.
      default:
        break;
    }
  }

  static void OnClicked(GtkWidget*, gpointer data) {
    auto* c = static_cast<GtkDialogControl*>(data);
    c->Owner().Emit(DialogEvent::Kind::Command, c->Id(), kButtonClicked);
  }
  static void OnComboChanged(GtkComboBox* combo, gpointer data) {
    auto* c = static_cast<GtkDialogControl*>(data);
    // "changed" is also emitted when the selection is cleared; an active index of -1 is no choice
    // by the user.
    if (gtk_combo_box_get_active(combo) >= 0) c->Owner().Emit(DialogEvent::Kind::Command, c->Id(), kComboSelEndOk);
  }
  static void OnValueChanged(GtkRange*, gpointer data) {
    auto* c = static_cast<GtkDialogControl*>(data);
    // The event carries no position; a handler gets it from the control's Pos.
    c->Owner().Emit(DialogEvent::Kind::Scroll, c->Id(), 0);
  }
  // The close box and Escape are the cancel command; the window stays.
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<GtkDialogWindow*>(data)->Emit(DialogEvent::Kind::Command, kCancelId, kButtonClicked);
    // TRUE stops GTK's default handling, which would destroy the window.
    return TRUE;
  }
  static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    // FALSE passes other keys on to the focused control. Escape is taken here first, before that
    // control sees it.
    if (event->keyval != GDK_KEY_Escape) return FALSE;
    static_cast<GtkDialogWindow*>(data)->Emit(DialogEvent::Kind::Command, kCancelId, kButtonClicked);
    return TRUE;
  }

  GtkWidget* window_ = nullptr;
  GtkCssProvider* css_ = nullptr;
  DialogBaseUnits units_;
  // Held by pointer so that a control's address stays fixed while the vector grows; the signal
  // callbacks store it.
  std::vector<std::unique_ptr<GtkDialogControl>> controls_;
  Handler handler_;
};

}  // namespace

std::unique_ptr<DialogWindow> CreateDialogWindow(Toolkit&, const DialogTemplate& dialog, std::string* why) {
  auto window = std::make_unique<GtkDialogWindow>();
  // When Build fails, the half-built window is destroyed on return and the reason is already in
  // `why`.
  if (!window->Build(dialog, why)) return nullptr;
  return window;
}

}  // namespace ui
