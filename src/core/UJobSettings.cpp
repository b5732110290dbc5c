/*
 * One job list per process, built on first call and shared by every caller.
 */
#include "core/UJobSettings.h"

TJobList& XMLTVJobList()
{
    static TJobList jobs;
    return jobs;
}
