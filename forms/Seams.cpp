// SPDX-License-Identifier: MIT
#include "forms/Seams.h"

TFormServices& FormServices() {
    static TFormServices services;
    return services;
}
