// The toolkit's pictures are Qt resources compiled into its library; a widget that shows one registers them
// first, so that they are there also where the library is linked piece by piece (the tests).
#ifndef VONMIR_UI_UI_TOOLKIT_RESOURCES_H_
#define VONMIR_UI_UI_TOOLKIT_RESOURCES_H_

namespace client_zell {

// Registers the resources once; later calls do nothing. UI thread.
void EnsureToolkitResources();

}  // namespace client_zell

#endif  // VONMIR_UI_UI_TOOLKIT_RESOURCES_H_
