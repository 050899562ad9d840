/*
 * Runs each engine object's answer inside app_->Modify and turns any standard exception into an
 * AutomationError that names the member. BookPartObject adds a guard that refuses to reach a
 * workbook once it is closed.
 */
#include "spreadsheet/engine/server/engine_object.h"

#include <exception>
#include <string>

namespace engine::server {

using automation::CallKind;
using automation::Variant;

Variant EngineObject::Invoke(CallKind kind, std::string_view member,
                             std::span<const Variant> args) {
    try {
        // The name is resolved once here. An unrecognised name becomes Member::Unknown, which
        // Answer reports.
        const Call call{kind, MemberOf(member), args};
        return app_->Modify([&](Application&) { return Answer(call); });
    } catch (const automation::ValueNotComputed&) {
        throw;
    } catch (const std::exception& e) {
        throw automation::AutomationError(member, e.what());
    }
}

void EngineObject::Unknown() const {
    Fail(std::string("нет такого свойства или метода у объекта «") + what_ + "»");
}

Workbook& BookPartObject::Book() const {
    if (book_->Closed())
        Fail("книга \"" + book_->Name() + "\" закрыта");
    return *book_;
}

} // namespace engine::server
