#pragma once
// Force-included into every source of a core layer (TV_CORE_LAYER): those
// layers hold the formats, frames and procedures and must build and run
// without Qt, so the sanitizer builds and the Qt-free tools can use them.
// Qt's CMake targets put QT_CORE_LIB (and QT_GUI_LIB, QT_WIDGETS_LIB) on
// the command line of everything that links them, so a core layer that
// gains a Qt dependency, directly or through another layer, fails here
// before its first line compiles. QT_VERSION catches a Qt header included
// ahead of this one by other means.
#if defined(TV_CORE_LAYER) && (defined(QT_CORE_LIB) || defined(QT_GUI_LIB) || defined(QT_WIDGETS_LIB) || \
                               defined(QT_NETWORK_LIB) || defined(QT_VERSION))
#error "A core layer (TV_CORE_LAYER) must not use Qt: move the Qt part into render/ or ui/."
#endif
