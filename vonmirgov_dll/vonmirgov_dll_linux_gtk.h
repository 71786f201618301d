// GTK's start in the browser process, apart from the Qt code: GTK's headers and Qt's keywords do not mix.
#ifndef VONMIRGOV_DLL_VONMIRGOV_DLL_LINUX_GTK_H_
#define VONMIRGOV_DLL_VONMIRGOV_DLL_LINUX_GTK_H_

// gtk_init, then gtk_gl_init, over the same arguments; each may take out those it consumes.
void InitGtk(int* argc, char*** argv);

#endif  // VONMIRGOV_DLL_VONMIRGOV_DLL_LINUX_GTK_H_
