/*
 * Answers queries about one event handler and forwards notifications to the invoker bound to it.
 * The query methods write their answer through an out pointer, and their return value says only
 * whether the call worked. A handler may have no invoker: it then reports 0 for both flags and
 * Notify refuses the call.
 */
#include "tarvel/tvl_event_handler.h"

namespace Tarvel {

TvlResult CTvlEvetnHandler::GetID(unsigned long* id) const {
    if (!id) return TVL_E_POINTER;
    *id = eventId_;
    return TVL_S_OK;
}

TvlResult CTvlEvetnHandler::IsValid(int* valid) const {
    if (!valid) return TVL_E_POINTER;
    *valid = invoker_ ? 1 : 0;
    return TVL_S_OK;
}

TvlResult CTvlEvetnHandler::IsFunctor(int* isFunctor) const {
    if (!isFunctor) return TVL_E_POINTER;
    *isFunctor = invoker_ && invoker_->is_functor() ? 1 : 0;
    return TVL_S_OK;
}

TvlResult CTvlEvetnHandler::Notify(unsigned int code, int32_t value, ITvlEventParam* param) const {
    if (!invoker_) return TVL_E_NOFUNCTOR;
    return (*invoker_)(code, value, param);
}

TvlResult CTvlEvetnHandler::Compare(const ITvlEventHandler* other, int* equal) {
    if (!other || !equal) return TVL_E_POINTER;
    auto* handler = dynamic_cast<CTvlEvetnHandler*>(const_cast<ITvlEventHandler*>(other));
    if (!handler) return TVL_E_POINTER;
    // Holds the other handler while its invoker is read; the Release below must balance it.
    handler->AddRef();
    if (!invoker_ || !handler->invoker_) {
        *equal = 0;  // nothing bound: equal to no handler
    } else if (invoker_->is_functor() != handler->invoker_->is_functor()) {
        *equal = 0;
    } else {
        *equal = *invoker_ == *handler->invoker_ ? 1 : 0;
    }
    handler->Release();
    return TVL_S_OK;
}

}  // namespace Tarvel
