// Business profile page: fields, checks, logo and signature copies, first-run registration.
#include "ui/masters/business_form.h"

#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

#include "db/db.h"
#include "platform/failure_log.h"
#include "ui/common/kit.h"
#include "utils/documents/invoice_renderer.h"
#include "utils/gst_rules.h"
#include "utils/paths.h"

namespace ui {

namespace {

// Edits one business in a form and stores it through the db calls. The constructor builds the
// fields, then load() fills them from the first stored row or leaves the form in add mode when
// there is none. business_id_ decides whether save() adds or updates. Stored values that have no
// field here travel in members from load() to save(), so an update keeps them. Logo and signature
// images are copied into the assets folder as soon as they are chosen, and the fields hold the
// resulting paths. After a save the form is cleared and read back from the store.
constexpr int LOGO_W = 320, LOGO_H = 160;
constexpr int SIGNATURE_W = 400, SIGNATURE_H = 160;
constexpr int PREVIEW_W = 160, PREVIEW_H = 80;


// Shrinks an image to fit within w x h keeping its proportions; never enlarges it.
QImage fit_within(const QImage& img, int w, int h) {
    // Both sides must fit for the image to pass unchanged; one side too large is enough to scale
    // it.
    if (img.width() <= w && img.height() <= h) return img;
    // The tighter side sets the scale: a 1600 x 400 image in a 320 x 160 box shrinks by 5 to 320 x
    // 80, and a 200 x 400 one becomes 80 x 160.
    return img.scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Saves as PNG with the strongest (lossless) compression.
bool save_png(const QImage& img, const QString& path) {
    QImageWriter writer(path, "png");
    writer.setQuality(0);
    return writer.write(img);
}

// Opens, shrinks and saves an image as dest; false when it cannot be read or written.
bool shrink_copy(const QString& src, const QString& dest, int w, int h) {
    QImage img(src);
    // A missing file and one that Qt cannot decode both give a null image, so callers cannot tell
    // the two apart.
    if (img.isNull()) return false;
    // The source is fully in memory by now, so src and dest may be the same file, as when the
    // stored logo is picked again.
    return save_png(fit_within(img, w, h), dest);
}

// The new-business template: "Classic" when offered, else the first template name.
QString default_template_name() {
    const auto names = utils::get_invoice_template_names();
    for (const auto& n : names)
        if (n == "Classic") return "Classic";
    // With no templates listed the name is still "Classic", so a new business does not get an
    // empty template name.
    return names.empty() ? QString("Classic") : QString::fromStdString(names.front());
}

const QRegularExpression& email_pattern() {
    // White space in the Unicode sense, so a no-break space pasted into the address counts too.
    static const QRegularExpression re(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)",
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// True for exactly n ASCII digits. The range test is deliberately narrower than QChar::isDigit(),
// which also accepts digits of other scripts. With n = 6, "560001" passes, "56001" fails on length
// and "56 001" fails on the blank.
bool all_digits(const QString& t, int n) {
    if (t.size() != n) return false;
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// The parent owns the returned edit, and the object name is what findChild or a style sheet can
// address it by.
QLineEdit* entry(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

}  // namespace

// Gives the path only and does not create the folder; choose_logo() and choose_signature() do that
// before they write.
QString business_assets_dir() { return QString::fromStdString((utils::APP_DATA_DIR() / "assets").string()); }

// URLs take precedence over text: once the data has URLs, its text is not looked at. The result is
// a path only, with no check that the file exists or is an image.
QString dropped_file_path(const QMimeData* mime) {
    if (!mime) return {};
    if (mime->hasUrls()) {
        // The first local file wins, even when remote addresses stand before it in the list.
        for (const QUrl& u : mime->urls())
            if (u.isLocalFile()) return u.toLocalFile();
        return {};  // only remote addresses: nothing to copy
    }
    if (mime->hasText()) {
        QString t = mime->text().trimmed();
        // Several files arrive as lines; the first one counts.
        t = t.section(QLatin1Char('\n'), 0, 0).trimmed();
        while (t.startsWith(QLatin1Char('{')) || t.startsWith(QLatin1Char(' '))) t.remove(0, 1);
        // A carriage return is removed here too, in case it sits between the path and a closing
        // brace. For example "{C:/My Pics/logo.png}" becomes "C:/My Pics/logo.png", with the blank
        // inside the path kept.
        while (t.endsWith(QLatin1Char('}')) || t.endsWith(QLatin1Char(' ')) || t.endsWith(QLatin1Char('\r')))
            t.chop(1);
        if (t.startsWith(QLatin1String("file:"))) t = QUrl(t).toLocalFile();
        return t;
    }
    return {};
}

// The fixed list, shared by all forms. A stored type outside it is added by load() to that form's
// box, not to this list.
const QStringList& BusinessForm::business_types() {
    static const QStringList types = {"Retail",
                                      "Wholesale",
                                      "Distributor",
                                      "Manufacturer",
                                      "Service Provider",
                                      "Trading",
                                      "Restaurant / Cafe",
                                      "Pharmacy / Medical",
                                      "Grocery / FMCG",
                                      "Hardware / Electrical",
                                      "Construction / Contractor",
                                      "Transport / Logistics",
                                      "IT / Software",
                                      "Education / Coaching",
                                      "Healthcare / Clinic"};
    return types;
}

// Builds the page from top to bottom, wires the signals, then sets the defaults and loads. Child
// widgets belong to their Qt parents, so the member pointers are plain references that must not be
// deleted here.
BusinessForm::BusinessForm(QWidget* parent) : QFrame(parent) {
    setObjectName("BusinessForm");
    set_style_class(this, "Dorvex.Main");
    QFrame* body = scrolled_page(this);

    page_header(body, "Business Profile", "Manage your business details");
    QFrame* outer_card = kivo_card(body);
    card_title_ = new QLabel("Add Business", outer_card);
    card_title_->setObjectName("card_title");
    card_title_->setFont(ui_font(12, true));
    set_style_class(card_title_, "Dorvex.Card");
    outer_card->layout()->addWidget(card_title_);
    // The field grid: label-and-field pairs, two per row, plus the spanning rows below them.
    auto* card = new QWidget(outer_card);
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(0, 8, 0, 0);
    grid->setSpacing(0);
    // Columns 0 and 2 hold labels and 1 and 3 hold fields, so the two field columns share the
    // spare width equally.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    outer_card->layout()->addWidget(card);

    name_ = entry(card, "name");
    owner_ = entry(card, "owner_name");
    gstin_ = entry(card, "gstin");
    phone_ = entry(card, "phone");
    email_ = entry(card, "email");
    business_type_ = new QComboBox(card);
    business_type_->setObjectName("business_type");
    business_type_->addItems(business_types());
    // Starts with nothing chosen, so that save() can demand a choice instead of storing the first
    // type by default.
    business_type_->setCurrentIndex(-1);
    address_ = entry(card, "address");
    pincode_ = entry(card, "pincode");
    city_ = entry(card, "city");
    state_ = entry(card, "state");
    state_code_ = state_box(card, "state_code");
    // Tied before load() runs, so that a GSTIN filled in from the store acts on the state box just
    // like a typed one.
    tie_state_to_gstin(gstin_, state_code_);
    // Without a GSTIN, a State typed as a listed state's name chooses it.
    connect(state_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // A disabled box means the GSTIN decides the state, and the typed name must not override
        // it. Text that names no listed state leaves the current choice as it is.
        if (!state_code_->isEnabled()) return;
        if (const auto code = utils::state_code_for_name(s(text))) select_state(state_code_, q(*code));
    });

    kivo_field(card, "Business Name *", name_, 1, 0);
    kivo_field(card, "Owner Name", owner_, 1, 2);
    kivo_field(card, "GSTIN (Optional)", gstin_, 2, 0);
    kivo_field(card, "Mobile *", phone_, 2, 2);
    kivo_field(card, "Email *", email_, 3, 0);
    kivo_field(card, "Business Type", business_type_, 3, 2);
    kivo_field(card, "Business Address", address_, 4, 0);
    kivo_field(card, "Pincode", pincode_, 4, 2);
    kivo_field(card, "City", city_, 5, 0);
    kivo_field(card, "State", state_, 5, 2);
    kivo_field(card, "GST State", state_code_, 6, 0);

    description_ = new QPlainTextEdit(card);
    description_->setObjectName("description");
    description_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    description_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Tab moves on to the next field instead of putting a tab character into the description.
    description_->setTabChangesFocus(true);
    {
        const QFontMetrics fm(description_->font());
        const int frame = 2 * description_->frameWidth() + 8;
        description_->setFixedHeight(fm.lineSpacing() * 3 + frame);
    }
    description_->setFont(ui_font(11));
    // Passing no widget places the label alone; the field goes in separately below because it
    // covers columns 1 to 3.
    kivo_field(card, "Business Description", nullptr, 7, 0);
    // The description spans the row, with the same padding as the fields above it.
    auto* dcell = new QHBoxLayout;
    dcell->setContentsMargins(0, 8, 20, 8);
    dcell->addWidget(description_);
    grid->addLayout(dcell, 7, 1, 1, 3);

    // The edit is taken by reference to a pointer, so the call sets logo_ or signature_ itself. It
    // returns the box to place in the grid and the button to connect.
    auto file_row = [card](QLineEdit*& edit, const char* name, const char* button_name) {
        auto* box = new QWidget(card);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        edit = entry(box, name);
        auto* browse = new QPushButton("Browse", box);
        browse->setObjectName(QString::fromLatin1(button_name));
        set_style_class(browse, "secondary");
        h->addWidget(edit, 1);
        h->addWidget(browse);
        return std::pair{box, browse};
    };
    auto [logo_box, logo_browse] = file_row(logo_, "logo_path", "browse_logo");
    auto [sig_box, sig_browse] = file_row(signature_, "signature_path", "browse_signature");
    kivo_field(card, "Logo Image", logo_box, 8, 0);
    kivo_field(card, "Signature Image", sig_box, 8, 2);
    connect(logo_browse, &QPushButton::clicked, this, &BusinessForm::browse_logo);
    connect(sig_browse, &QPushButton::clicked, this, &BusinessForm::browse_signature);
    logo_->setPlaceholderText("Drop an image here or use Browse");
    // Sends drag and drop events on the logo entry through eventFilter() first. The signature
    // entry has no such filter.
    logo_->installEventFilter(this);

    logo_preview_ = new QLabel("No logo selected", card);
    logo_preview_->setObjectName("logo_preview");
    logo_preview_->setMinimumSize(PREVIEW_W, PREVIEW_H);
    logo_preview_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    set_style_class(logo_preview_, "Dorvex.Card");
    grid->addWidget(logo_preview_, 9, 1, 1, 3, Qt::AlignLeft);
    grid->setRowMinimumHeight(9, PREVIEW_H + 16);

    save_button_ = new QPushButton("Save Business", card);
    save_button_->setObjectName("save_business");
    set_style_class(save_button_, "primary");
    // The minimum is sixteen digit widths plus 28 pixels, so it follows the font: with digits 8
    // pixels wide it is 16 * 8 + 28 = 156.
    save_button_->setMinimumWidth(save_button_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 16 + 28);
    connect(save_button_, &QPushButton::clicked, this, &BusinessForm::save);
    grid->addWidget(save_button_, 10, 0, 1, 4, Qt::AlignRight);

    // The cast is unchecked, so the page body must keep a box layout. The stretch takes the spare
    // height and holds the card at the top.
    static_cast<QBoxLayout*>(body->layout())->addStretch(1);

    // Defaults come first because load() returns without touching them when no business is stored.
    reset_hidden_values();
    load();
}

// Sets the values a new business is stored with but which the page does not show. The financial
// year start is 1 April, held as month 4 and day 1.
void BusinessForm::reset_hidden_values() {
    tax_rate_ = 0;
    invoice_template_ = default_template_name();
    thermal_paper_mm_ = "80mm";
    fy_start_month_ = 4;
    fy_start_day_ = 1;
}

// Changes the wording only. What save() does depends on business_id_, so the two must be changed
// together, as load() and clear_form() do.
void BusinessForm::set_mode_editing(bool editing) {
    card_title_->setText(editing ? "Edit Business" : "Add Business");
    save_button_->setText(editing ? "Update Business" : "Save Business");
}

// Does not empty the fields when there is no row; a caller that needs a blank form calls
// clear_form() first, as save() does.
void BusinessForm::load() {
    const db::Rows rows = db::fetch_businesses();
    if (rows.empty()) {
        business_id_.reset();
        set_mode_editing(false);
        return;
    }
    const db::Row& b = rows.front();
    namespace col = db::business_col;
    business_id_ = b[col::ID].to_int();
    set_mode_editing(true);
    name_->setText(q(b[col::NAME]));
    address_->setText(q(b[col::ADDRESS]));
    phone_->setText(q(b[col::PHONE]));
    email_->setText(q(b[col::EMAIL]));
    logo_->setText(q(b[col::LOGO_PATH]));
    gstin_->setText(q(b[col::GSTIN]));
    const QString type = q(b[col::BUSINESS_TYPE]);
    // A stored type missing from the list is added, for otherwise the box would show nothing and
    // the next save would be refused. The search also keeps a second load from adding it twice.
    if (!type.isEmpty() && business_type_->findText(type) < 0) business_type_->addItem(type);
    business_type_->setCurrentIndex(type.isEmpty() ? -1 : business_type_->findText(type));
    pincode_->setText(q(b[col::PINCODE]));
    city_->setText(q(b[col::CITY]));
    state_->setText(q(b[col::STATE]));
    // Comes after the GSTIN and State texts. The first settles whether the box is enabled, and the
    // second may choose a state by name, which the stored code then replaces.
    if (state_code_->isEnabled()) select_state(state_code_, q(b[col::STATE_CODE]));
    description_->setPlainText(q(b[col::DESCRIPTION]));
    signature_->setText(q(b[col::SIGNATURE_PATH]));
    owner_->setText(q(b[col::OWNER_NAME]));

    // These have no field on the page. save() writes them back, so leaving one out here would
    // overwrite the stored value with a default.
    tax_rate_ = b[col::TAX_RATE].to_double(0);
    invoice_template_ = q(b[col::INVOICE_TEMPLATE]);
    thermal_paper_mm_ = q(b[col::THERMAL_PAPER_MM]);
    fy_start_month_ = static_cast<int>(b[col::FY_START_MONTH].to_int(4));
    fy_start_day_ = static_cast<int>(b[col::FY_START_DAY].to_int(1));

    if (!logo_->text().isEmpty()) show_logo_preview(logo_->text());
}

void BusinessForm::clear_form() {
    business_id_.reset();
    for (QLineEdit* e : {name_, owner_, gstin_, phone_, email_, address_, pincode_, city_, state_, logo_, signature_})
        e->clear();
    business_type_->setCurrentIndex(-1);
    // Follows the clearing of the GSTIN and State texts, whose change signals can act on this box.
    select_state(state_code_, {});
    description_->clear();
    logo_preview_->setPixmap(QPixmap());
    logo_preview_->setText("No logo selected");
    reset_hidden_values();
    set_mode_editing(false);
}

void BusinessForm::show_logo_preview(const QString& path) {
    const QImage img(path);
    if (img.isNull()) {
        logo_preview_->setPixmap(QPixmap());
        logo_preview_->setText("Unable to preview logo");
        return;
    }
    // The text goes first because a QLabel holds either text or a picture: setting the text after
    // the pixmap would remove the picture again.
    logo_preview_->setText(QString());
    logo_preview_->setPixmap(QPixmap::fromImage(fit_within(img, PREVIEW_W, PREVIEW_H)));
}

void BusinessForm::browse_logo() {
    const QString path = choose_open_file(this, "Select Logo", {}, "Images (*.png *.jpg *.jpeg)");
    // An empty path means the dialog was cancelled, and the present logo stays.
    if (!path.isEmpty()) choose_logo(path);
}

void BusinessForm::browse_signature() {
    const QString path = choose_open_file(this, "Select Signature", {}, "Images (*.png *.jpg *.jpeg)");
    if (!path.isEmpty()) choose_signature(path);
}

void BusinessForm::choose_logo(const QString& path) {
    const QString dir = business_assets_dir();
    // The image writer does not create folders, so without this the copy would fail on a fresh
    // installation.
    QDir().mkpath(dir);
    const QString dest = QDir(dir).filePath("logo.png");
    // The file name is fixed, so a new logo replaces the earlier copy. If the copy fails, the
    // field keeps the user's own path and the business then depends on that file staying where it
    // is.
    logo_->setText(shrink_copy(path, dest, LOGO_W, LOGO_H) ? dest : path);
    show_logo_preview(logo_->text());
}

void BusinessForm::choose_signature(const QString& path) {
    const QString dir = business_assets_dir();
    QDir().mkpath(dir);
    const QString dest = QDir(dir).filePath("signature.png");
    if (shrink_copy(path, dest, SIGNATURE_W, SIGNATURE_H)) {
        signature_->setText(dest);
        return;
    }
    // Not an image we can decode: keep the file itself, copied unchanged with its timestamps.
    const QFileInfo src(path);
    const QFileInfo dst(dest);
    // The source must not be the destination itself, since the next step deletes the destination.
    // A destination that does not exist has an empty canonical path and so counts as different.
    if (src.exists() && src.canonicalFilePath() != dst.canonicalFilePath()) {
        // QFile::copy() refuses to overwrite, so an earlier signature has to go first.
        QFile::remove(dest);
        if (QFile::copy(path, dest)) {
            QFile out(dest);
            // Setting file times needs an open file, and ReadWrite opens it without emptying it,
            // as WriteOnly would. If it cannot be opened the copy is still used, only with new
            // timestamps.
            if (out.open(QIODevice::ReadWrite)) {
                out.setFileTime(src.lastModified(), QFileDevice::FileModificationTime);
                out.setFileTime(src.lastRead(), QFileDevice::FileAccessTime);
            }
            signature_->setText(dest);
            return;
        }
    }
    signature_->setText(path);
}

bool BusinessForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == logo_) {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                // A QDragEnterEvent is also a QDragMoveEvent, so one cast serves both cases.
                auto* e = static_cast<QDragMoveEvent*>(event);
                if (!dropped_file_path(e->mimeData()).isEmpty()) {
                    e->acceptProposedAction();
                    return true;
                }
                break;
            }
            case QEvent::Drop: {
                auto* e = static_cast<QDropEvent*>(event);
                const QString path = dropped_file_path(e->mimeData());
                if (!path.isEmpty()) {
                    e->acceptProposedAction();
                    choose_logo(path);
                    // Returning true keeps the event from the line edit, which would otherwise
                    // insert the dropped text as well.
                    return true;
                }
                break;
            }
            default:
                break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// Reads and tidies the fields, stops at the first failed check, stores the business and then
// reloads the page. A refused save leaves the form open with what was typed.
void BusinessForm::save() {
    const QString name = name_->text().trimmed();
    const QString owner = owner_->text().trimmed();
    const QString gstin = q(utils::normalize_gstin(s(gstin_->text())));
    const QString phone = normalize_phone(phone_->text().trimmed());
    const QString email = normalize_email(email_->text().trimmed());
    // The tidied phone and email go back into the fields, so the user sees the very values that
    // are checked and stored.
    phone_->setText(phone);
    email_->setText(email);
    const QString business_type = business_type_->currentText().trimmed();
    const QString address = address_->text().trimmed();
    const QString pincode = pincode_->text().trimmed();
    const QString city = city_->text().trimmed();
    const QString state = state_->text().trimmed();
    const QString description = description_->toPlainText().trimmed();
    const QString logo = logo_->text().trimmed();
    const QString signature = signature_->text().trimmed();

    const QString gstin_message = gstin_problem(gstin);
    // A named string, because the table below keeps only a pointer into it; a temporary would be
    // gone before the message is shown.
    const std::string gstin_text = s(gstin_message);
    const std::pair<bool, const char*> checks[] = {
        {name.isEmpty(), "Business Name is required"},
        {owner.isEmpty(), "Owner Name is required"},
        {phone.isEmpty(), "Mobile is required"},
        {email.isEmpty(), "Email is required"},
        {business_type.isEmpty(), "Business Type is required"},
        {address.isEmpty(), "Business Address is required"},
        {city.isEmpty(), "City is required"},
        {state.isEmpty(), "State is required"},
        {pincode.isEmpty(), "Pincode is required"},
        {name.size() < 2, "Business Name is too short."},
        {owner.size() < 2, "Owner Name is too short."},
        {!all_digits(phone, 10), "Mobile must be 10 digits."},
        {!email_pattern().match(email).hasMatch(), "Email format is invalid."},
        {!all_digits(pincode, 6), "Pincode must be 6 digits."},
        {!gstin_message.isEmpty(), gstin_text.c_str()},
    };
    // Order matters, as only the first failure is reported: missing fields come before malformed
    // ones. A name "A" passes the empty check and fails as too short; a pincode "56001" gets the
    // 6-digit message.
    for (const auto& [failed, message] : checks) {
        if (failed) {
            show_error("Validation Error", message, this);
            return;
        }
    }

    // The GSTIN's state, else the one chosen; none lets the store take the State text's.
    const QString chosen_state = state_code_of(state_code_);
    const std::optional<std::string> state_code =
        chosen_state.isEmpty() ? std::nullopt : std::optional<std::string>(s(chosen_state));
    QString message;
    if (business_id_) {
        db::update_business(*business_id_, s(name), s(address), s(phone), s(email), "", s(logo), tax_rate_, s(gstin),
                            s(business_type), s(pincode), s(city), s(state), s(description), s(signature),
                            s(invoice_template_), s(thermal_paper_mm_), s(owner), fy_start_month_, fy_start_day_,
                            state_code);
        message = "Business updated successfully";
    } else {
        // Asked before the insert, because afterwards the list would contain the new business.
        const bool first = db::fetch_businesses().empty();
        const std::int64_t id =
            db::add_business(s(name), s(address), s(phone), s(email), "", s(logo), tax_rate_, s(gstin),
                             s(business_type), s(pincode), s(city), s(state), s(description), s(signature),
                             s(invoice_template_), s(thermal_paper_mm_), s(owner), fy_start_month_, fy_start_day_,
                             state_code);
        if (first && id > 0) {
            try {
                // Uses the same start month and day that were just stored with the business, so
                // the first year agrees with its settings.
                const auto fy = db::financial_year_for(today_date(), fy_start_month_, fy_start_day_);
                db::add_financial_year(id, fy.label, fy.start_date, fy.end_date);
            } catch (const std::exception&) {
                // The year can be added later from Settings; registration goes on.
                platform::log_ignored_failure("registration: first financial year");
            }
        }
        message = "Business saved successfully";
    }
    show_info("Success", message, this);
    try {
        // Runs after updates as well as first registrations, and is skipped when the page has no
        // navigator above it.
        if (Navigator* nav = find_navigator(this)) nav->_on_business_registered();
    } catch (const std::exception&) {
        // The lock is lifted at the next start at the latest.
    }
    clear_form();
    // Picks up the stored row and its id, so after a first registration the next press of the
    // button updates that business instead of adding another.
    load();
}

}  // namespace ui
