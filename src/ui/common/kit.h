// The page kit: every shared piece a page is built from, in one include. A page includes
// this header and, besides it, only the store and service headers it uses.
#pragma once

#include "ui/common/business_picker.h"
#include "ui/common/date_field.h"
#include "ui/common/form_widgets.h"
#include "ui/common/gst_fields.h"
#include "ui/common/input_rules.h"
#include "ui/common/list_patterns.h"
#include "ui/common/message_box.h"
#include "ui/common/navigator.h"
#include "ui/common/page_pieces.h"
#include "ui/common/product_choices.h"
#include "ui/common/store_save.h"
#include "ui/common/strings.h"
#include "ui/common/theme.h"
#include "ui/common/today.h"
#include "ui/common/wheel_guard.h"
