// SPDX-License-Identifier: MIT
#include "forms/Seams.h"

FormServiceSeams& FormServices() {
    static FormServiceSeams services;
    return services;
}
