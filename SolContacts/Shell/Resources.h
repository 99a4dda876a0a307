#pragma once
// The app's pictures (logo, lettering) live in a static library, whose
// resources must be registered by hand before the first use.
namespace sol {
void loadResources();
}
