/*
 * Hands out the single process-wide id set, built on first use.
 */
#include "UDPMessageManager.h"

UDPMessageManager &UDPMessageManager::sharedInstance()
{
    static UDPMessageManager manager;
    return manager;
}
