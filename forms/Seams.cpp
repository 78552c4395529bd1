// SPDX-License-Identifier: MIT
#include "forms/Seams.h"

FormServiceSeams& formServices() {
    static FormServiceSeams services;
    return services;
}
