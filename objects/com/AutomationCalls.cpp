/*
 * Keeps one shared, changeable call table, built on first use.
 */
#include "AutomationCalls.h"

AutomationCalls& GetAutomationCalls() noexcept {
  static AutomationCalls calls;
  return calls;
}
