{ grafanaDashboards+:: { 'zun3-doctor-fleet.json': {} } }
