#include "coveringwindow.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

template <typename Reply> using XReply = std::unique_ptr<Reply, decltype(&std::free)>;

} // namespace

CoveringWindow::CoveringWindow()
{
    m_connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_connection))
        return;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    const xcb_window_t window = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(m_connection, window);
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    // Round trip: the window is mapped and on top once this returns.
    XReply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr),
                                            &std::free);
    if (sync)
        m_window = window;
}

void CoveringWindow::takeFocus()
{
    xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
    XReply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr),
                                            &std::free);
}

CoveringWindow::~CoveringWindow()
{
    xcb_disconnect(m_connection);
}

QList<uint32_t> CoveringWindow::stacking() const
{
    QList<uint32_t> windows;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    XReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, root), nullptr),
                                       &std::free);
    if (!tree)
        return windows;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        windows << children[i];
    return windows;
}

uint32_t CoveringWindow::focus() const
{
    XReply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr), &std::free);
    return reply ? reply->focus : 0;
}
