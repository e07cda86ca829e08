// The whole data store. Pages and services include this one header.
#pragma once

#include "db/backup.h"
#include "db/connection.h"
#include "db/dates.h"
#include "db/gst_returns.h"
#include "db/gst_states.h"
#include "db/invoices.h"
#include "db/ledger.h"
#include "db/masters.h"
#include "db/money.h"
#include "db/purchase_math.h"
#include "db/purchase_save.h"
#include "db/purchases.h"
#include "db/returns.h"
#include "db/schema.h"
#include "db/stock.h"
#include "db/transfer_save.h"
