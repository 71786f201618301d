/*
 * Starts GTK first, then the OpenGL extension built on it.
 */
#include "vonmirgov_dll/vonmirgov_dll_linux_gtk.h"

#include <gtk/gtk.h>
#include <gtk/gtkgl.h>

void InitGtk(int* argc, char*** argv) {
  gtk_init(argc, argv);
  gtk_gl_init(argc, argv);
}
