#include "connectors/common/ConnectorLink.h"
