/*
 * Calls StaticType() once on each UI component class named below, from red dots and event
 * listeners through masks and text helpers to the scroll views. The results are dropped, so the
 * calls matter only for what they do inside. A component added to one of the included headers is
 * not covered until it gets a line of its own here.
 */
#include "host/types.h"

#include "ui/event_listener.h"
#include "ui/hyperlink_text.h"
#include "ui/masks.h"
#include "ui/red_dot.h"
#include "ui/scroll_views.h"
#include "ui/text_helpers.h"

namespace Kelmora {

void RegisterUiTypes() {
  RedDot::StaticType();
  EventListenerBase::StaticType();
  UIEventListener::StaticType();
  UISimpleEventListener::StaticType();
  LongPressEventTrigger::StaticType();
  AutoClick::StaticType();
  PropMask::StaticType();
  UIMaskPos::StaticType();
  UIMaskPosRC::StaticType();
  UIRevertColor::StaticType();
  ImageGray::StaticType();
  RectMask::StaticType();
  CircleMask::StaticType();
  GuideMask::StaticType();
  UIResolutionFitter::StaticType();
  UICoverControl::StaticType();
  UILayerRaycastBanner::StaticType();
  TextScroller::StaticType();
  TextLinker::StaticType();
  InPutFieldController::StaticType();
  InputFieldCS::StaticType();
  LayoutControl::StaticType();
  LayoutElementSizeFitter::StaticType();
  ContentSizeExpand::StaticType();
  LittleScaler::StaticType();
  KeepAlive::StaticType();
  LoadingControl::StaticType();
  HyperlinkText::StaticType();
  SuperScrollView::StaticType();
  UIPageView::StaticType();
}

}  // namespace Kelmora
