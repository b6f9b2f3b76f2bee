#include "platform/gtk/GtkDialogHost.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/Report.h"

namespace platform::gtk {
namespace {

constexpr const char* dialogClass = "sparks-dialog";

// Dialog layouts are given in pixels worked out for the classic 8-point
// dialog font; the theme's larger font and its tall buttons would not fit
// in them, so our dialogs use that font size and let buttons take the size
// they are given.
void addDialogStyle() {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css,
                                    ".sparks-dialog, .sparks-dialog * { font-size: 8.25pt; }\n"
                                    ".sparks-dialog button { min-height: 0; padding-top: 0; padding-bottom: 0; }\n",
                                    -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

// GTK may be started only once per process; a failed start (no display) is
// remembered so that every later show fails the same quiet way.
bool startGtk() {
    static int state = 0;  // 0: not tried, 1: running, -1: failed
    if (state == 0) {
        // Without a session bus the accessibility bridge and a bus-based input
        // method (IBus, which GNOME brings) would each start a bus of their
        // own (dbus-launch and a dbus-daemon), which outlives the dialog; GTK's
        // built-in input method types the dialog's one field as well.
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            setenv("NO_AT_BRIDGE", "1", 0);
            setenv("GTK_IM_MODULE", "gtk-im-context-simple", 0);
        }
        // X11 where there is a display, so that the handle we report is an
        // X window id as the X11 layer expects; a Wayland session without
        // one gets GTK's Wayland back end (and a handle of 0).
        gdk_set_allowed_backends("x11,wayland");
        state = gtk_init_check(nullptr, nullptr) ? 1 : -1;
        if (state < 0) posix::report("cannot open the display for the dialog");
        if (state > 0) addDialogStyle();
    }
    return state == 1;
}

// What a click handler needs; owned by the signal connection.
struct ClickTarget {
    DialogEvents* events;
    std::string name;
};

void freeClickTarget(gpointer data, GClosure*) { delete static_cast<ClickTarget*>(data); }

// The handler may close the dialog, which tears down the widget the target
// belongs to, so nothing of the target is touched after the call.
void deliverClick(gpointer data) {
    auto* target = static_cast<ClickTarget*>(data);
    DialogEvents* events = target->events;
    const std::string name = target->name;
    if (events) events->onClick(name);
}

void onButtonClicked(GtkButton*, gpointer data) { deliverClick(data); }

// A link counts as clicked like a button: pressed and released over it.
gboolean onLinkPressed(GtkWidget* box, GdkEventButton* event, gpointer) {
    if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY)
        g_object_set_data(G_OBJECT(box), "sparks-pressed", GINT_TO_POINTER(1));
    return TRUE;
}

gboolean onLinkReleased(GtkWidget* box, GdkEventButton* event, gpointer data) {
    if (event->button != GDK_BUTTON_PRIMARY) return TRUE;
    const bool pressed = g_object_get_data(G_OBJECT(box), "sparks-pressed") != nullptr;
    g_object_set_data(G_OBJECT(box), "sparks-pressed", nullptr);
    GtkAllocation area;
    gtk_widget_get_allocation(box, &area);
    const bool inside = event->x >= 0 && event->y >= 0 && event->x < area.width && event->y < area.height;
    if (pressed && inside) deliverClick(data);
    return TRUE;
}

void onLinkRealized(GtkWidget* box, gpointer) {
    GdkDisplay* display = gtk_widget_get_display(box);
    GdkCursor* hand = gdk_cursor_new_from_name(display, "pointer");
    if (!hand) hand = gdk_cursor_new_for_display(display, GDK_HAND2);
    gdk_window_set_cursor(gtk_widget_get_window(box), hand);
    if (hand) g_object_unref(hand);
}

void connectClick(GtkWidget* widget, const char* signal, GCallback handler, DialogEvents* events,
                  const std::string& name) {
    g_signal_connect_data(widget, signal, handler, new ClickTarget{events, name}, freeClickTarget, GConnectFlags(0));
}

GtkWidget* makeTextBox(const DialogControl& c) {
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), 2);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), 2);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), c.text.c_str(),
                             static_cast<gint>(c.text.size()));

    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_ALWAYS);
    // A text box's scroll bar is always there, not an overlay that appears on hover.
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroller), FALSE);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(scroller), view);
    return scroller;
}

GtkWidget* makeLabel(const DialogControl& c) {
    GtkWidget* label = gtk_label_new(c.text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
    return label;
}

GtkWidget* makeLink(const DialogControl& c, DialogEvents* events) {
    GtkWidget* label = makeLabel(c);
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_foreground_new(0, 0, 192 * 257));  // 8-bit 192 as 16-bit
    pango_attr_list_insert(attrs, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    pango_attr_list_insert(attrs, pango_attr_family_new("Sans"));
    pango_attr_list_insert(attrs, pango_attr_size_new(static_cast<int>(8.25 * PANGO_SCALE)));
    gtk_label_set_attributes(GTK_LABEL(label), attrs);
    pango_attr_list_unref(attrs);

    // A label has no window of its own; the event box gives it one to take
    // clicks and to carry the hand pointer.
    GtkWidget* box = gtk_event_box_new();
    gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    gtk_container_add(GTK_CONTAINER(box), label);
    g_signal_connect(box, "realize", G_CALLBACK(onLinkRealized), nullptr);
    g_signal_connect(box, "button-press-event", G_CALLBACK(onLinkPressed), nullptr);
    connectClick(box, "button-release-event", G_CALLBACK(onLinkReleased), events, c.name);
    return box;
}

GtkWidget* makeButton(const DialogControl& c, DialogEvents* events) {
    GtkWidget* button = gtk_button_new_with_label(c.text.c_str());
    connectClick(button, "clicked", G_CALLBACK(onButtonClicked), events, c.name);
    return button;
}

GtkWidget* makeControl(const DialogControl& c, DialogEvents* events) {
    switch (c.kind) {
    case DialogControl::Kind::TextBox: return makeTextBox(c);
    case DialogControl::Kind::Label: return makeLabel(c);
    case DialogControl::Kind::LinkLabel: return makeLink(c, events);
    case DialogControl::Kind::Button: return makeButton(c, events);
    }
    return makeLabel(c);
}

void setIcon(GtkWindow* window, const std::vector<std::string>& xpm) {
    if (xpm.empty()) return;
    std::vector<const char*> rows;
    rows.reserve(xpm.size());
    for (const auto& row : xpm) rows.push_back(row.c_str());
    if (GdkPixbuf* icon = gdk_pixbuf_new_from_xpm_data(rows.data())) {
        gtk_window_set_icon(window, icon);
        g_object_unref(icon);
    }
}

}  // namespace

struct GtkDialogHost::Impl {
    GtkWidget* window = nullptr;  // the dialog shown, null when none
    WindowHandle handle = 0;

    static void onDestroyed(GtkWidget* widget, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (self->window != widget) return;
        self->window = nullptr;
        self->handle = 0;
    }
};

GtkDialogHost::GtkDialogHost() : impl_(std::make_unique<Impl>()) {}

GtkDialogHost::~GtkDialogHost() { close(); }

void GtkDialogHost::show(const DialogDesc& dialog, DialogEvents* events) {
    close();  // one dialog at a time
    if (!startGtk()) return;

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_style_context_add_class(gtk_widget_get_style_context(window), dialogClass);
    gtk_window_set_title(GTK_WINDOW(window), dialog.caption.c_str());
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    setIcon(GTK_WINDOW(window), dialog.iconXpm);

    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, dialog.width, dialog.height);
    gtk_container_add(GTK_CONTAINER(window), fixed);
    for (const auto& c : dialog.controls) {
        GtkWidget* widget = makeControl(c, events);
        gtk_widget_set_size_request(widget, c.width, c.height);
        gtk_fixed_put(GTK_FIXED(fixed), widget, c.left, c.top);
    }

    impl_->window = window;
    g_signal_connect(window, "destroy", G_CALLBACK(Impl::onDestroyed), impl_.get());
    // The close box needs no handler: GtkWindow destroys itself on delete-event.

    gtk_widget_realize(window);
    GdkWindow* gdkWindow = gtk_widget_get_window(window);
    // A fixed dialog: a window manager that honours these offers only move and close.
    gdk_window_set_functions(gdkWindow, GdkWMFunction(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
    gdk_window_set_decorations(gdkWindow, GdkWMDecoration(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU));
    impl_->handle = GDK_IS_X11_WINDOW(gdkWindow) ? static_cast<WindowHandle>(gdk_x11_window_get_xid(gdkWindow)) : 0;

    if (events) events->onLoad(impl_->handle);
    if (impl_->window == window) gtk_widget_show_all(window);  // unless Load closed it
}

void GtkDialogHost::close() {
    if (impl_->window) gtk_widget_destroy(impl_->window);  // "destroy" clears our state
}

void GtkDialogHost::runUntilClosed() {
    while (impl_->window) gtk_main_iteration();
}

bool GtkDialogHost::setTopmost(WindowHandle w) {
    if (!impl_->window || w == 0 || w != impl_->handle) return false;
    gtk_window_set_keep_above(GTK_WINDOW(impl_->window), TRUE);
    return true;
}

}  // namespace platform::gtk
