/*
 * Hands out the single in-memory run model, made on the first call.
 */
#include "UserModelInRun.h"

UserModelInRun &UserModelInRun::SharedModel()
{
    static UserModelInRun model;
    return model;
}
