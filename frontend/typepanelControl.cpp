/*
 * Switches `lockImage` opposite to this component's own activation, skipping an unset handle.
 */
#include "frontend/typepanelControl.h"

namespace gh {

void typepanelControl::OnActivate() {
    if (lockImage) lockImage->SetActive(false);
}

void typepanelControl::OnDeactivate() {
    if (lockImage) lockImage->SetActive(true);
}

}  // namespace gh
