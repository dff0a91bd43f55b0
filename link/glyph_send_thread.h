#pragma once
// The glyph download to a model-4 network screen. It does not send the glyph
// file as one frame: after the intro and a three-byte header it sends the 42
// glyph cells one at a time, each after the delay box's pause, stores the
// cells it sent as the glyph file Code-<size>, and checks the card's reply
// as NetSendThread does.
//
// The cells come rendered with the job (GlyphDownload): the font and size
// are read once when the download starts, so a change in the tool window
// while it runs cannot mix two fonts in one download, and the thread never
// touches the window or the drawing objects.
#include "link/net_send_thread.h"

void GlyphSendThread(NetThreadContext& ctx);
