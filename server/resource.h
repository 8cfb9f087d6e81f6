// Resource identifiers of doZororaviv.rc.
#pragma once

#define IDS_PROJNAME 100
#define IDR_DOZORORAVIV 101
