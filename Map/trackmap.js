/*
 * The drive on a map: the route as one line and a marker on the current point.
 *
 * Both map pages use this file, and TrackMap.start gives them the functions the player calls
 * (see VcMapScript.h). The player sends the points in order, asks for the line, then names
 * the point where the marker belongs once per second. The route and the marker
 * never depend on the tiles: without network the map keeps its plain background and its
 * scale, and without the map library the route is drawn on a canvas.
 */
(function (global) {
    'use strict';

    /* ---- datum conversions (the same formulas and constants as the player's) ---------- */

    var PI = 3.141592653589793;
    var A = 6378245.0;
    var EE = 0.006693421622965943;
    var A_1_EE = 6335552.717000426; // A * (1 - EE)

    function outsideChina(lat, lon) {
        return lon < 72.004 || lon > 137.8347 || lat < 0.8293 || lat > 55.8271;
    }

    function wgs84ToGcj02(p) {
        var lat = p[0], lon = p[1];
        if (outsideChina(lat, lon))
            return [lat, lon];
        var x = lon - 105, y = lat - 35;
        var r = Math.sqrt(Math.abs(x));
        var c = (20 * Math.sin(x * 6 * PI) + 20 * Math.sin(2 * x * PI)) * 2 / 3;
        var dLat = -100 + 2 * x + 3 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * r + c +
                   (20 * Math.sin(y * PI) + 40 * Math.sin(y / 3 * PI)) * 2 / 3 +
                   (160 * Math.sin(y / 12 * PI) + 320 * Math.sin(y * PI / 30)) * 2 / 3;
        var dLon = 300 + x + 2 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * r + c +
                   (20 * Math.sin(x * PI) + 40 * Math.sin(x / 3 * PI)) * 2 / 3 +
                   (150 * Math.sin(x / 12 * PI) + 300 * Math.sin(x / 30 * PI)) * 2 / 3;
        var rad = lat / 180 * PI;
        var m = 1 - EE * Math.sin(rad) * Math.sin(rad);
        var sm = Math.sqrt(m);
        return [lat + dLat * 180 / (A_1_EE / (m * sm) * PI),
                lon + dLon * 180 / (A / sm * Math.cos(rad) * PI)];
    }

    function gcj02ToBd09(p) {
        var x = p[1], y = p[0];
        var z = Math.sqrt(x * x + y * y) + 0.00002 * Math.sin(y * PI * 3000 / 180);
        var t = Math.atan2(y, x) + 0.000003 * Math.cos(x * PI * 3000 / 180);
        return [z * Math.sin(t) + 0.006, z * Math.cos(t) + 0.0065];
    }

    // Both shifts are small and smooth, so stepping by the remaining error converges to well
    // under a millimetre in a few rounds.
    function inverse(forward) {
        return function (p) {
            var w = [p[0], p[1]];
            for (var k = 0; k < 10; ++k) {
                var f = forward(w);
                var dLat = p[0] - f[0], dLon = p[1] - f[1];
                w = [w[0] + dLat, w[1] + dLon];
                if (Math.abs(dLat) < 1e-10 && Math.abs(dLon) < 1e-10)
                    break;
            }
            return w;
        };
    }

    function identity(p) { return p; }
    var gcj02ToWgs84 = inverse(wgs84ToGcj02);
    var bd09ToGcj02 = inverse(gcj02ToBd09);
    var toWgs84 = {
        WGS84: identity,
        GCJ02: gcj02ToWgs84,
        BD09: function (p) { return gcj02ToWgs84(bd09ToGcj02(p)); }
    };
    var fromWgs84 = {
        WGS84: identity,
        GCJ02: wgs84ToGcj02,
        BD09: function (p) { return gcj02ToBd09(wgs84ToGcj02(p)); }
    };

    // An unknown datum name leaves the points as they are.
    function converter(from, to) {
        var there = toWgs84[from], back = fromWgs84[to];
        if (from === to || !there || !back)
            return identity;
        return function (p) { return back(there(p)); };
    }

    /* ---- the track, independent of how it is drawn ------------------------------------ */

    var ROUTE_COLOUR = '#1a56db';
    var ROUTE_CASING = '#ffffff';
    var MARKER_COLOUR = '#e02424';
    var START_COLOUR = '#0e9f6e';

    function finite(v) { return typeof v === 'number' && isFinite(v); }

    function clampIndex(index, count) {
        if (index < 0)
            return 0;
        if (index >= count)
            return count - 1;
        return index;
    }

    // Speed bands from slow to fast; the band edges are fifths of a round top speed.
    var SPEED_COLOURS = ['#2b83ba', '#66c2a5', '#e6c229', '#f46d43', '#d7191c'];
    var DIMMED_OPACITY = 0.35;

    function speedTop(speeds) {
        var top = 0;
        speeds.forEach(function (v) { if (finite(v) && v > top) top = v; });
        var step = 10;
        return Math.max(step, Math.ceil(top / step) * step);
    }

    function speedBand(speed, top) {
        if (!finite(speed))
            return -1;
        return Math.min(SPEED_COLOURS.length - 1,
                        Math.max(0, Math.floor(speed / top * SPEED_COLOURS.length)));
    }

    // The line's pieces: runs of points between gaps, each split where the speed band or the
    // highlighted part changes. A run starts with the last point of the run before it, so the
    // coloured line has no holes except at the gaps.
    function pieces(points, style) {
        var out = [];
        var top = style.speeds.length ? speedTop(style.speeds) : 0;
        var current = null;
        for (var i = 0; i < points.length; ++i) {
            var band = top ? speedBand(style.speeds[i], top) : -1;
            var inside = !style.part || (i >= style.part[0] && i <= style.part[1]);
            var gap = !!style.gaps[i];
            if (current && !gap && current.band === band && current.inside === inside) {
                current.points.push(points[i]);
                continue;
            }
            var joined = current && !gap ? [current.points[current.points.length - 1]] : [];
            current = { band: band, inside: inside, points: joined.concat([points[i]]) };
            out.push(current);
        }
        return out.filter(function (p) { return p.points.length > 1 || points.length === 1; });
    }

    function pieceColour(piece) {
        return piece.band >= 0 ? SPEED_COLOURS[piece.band] : ROUTE_COLOUR;
    }

    /* ---- drawing with Leaflet ----------------------------------------------------------- */

    // The marker as an arrow pointing up (north) in a white ring, turned by a CSS rotation.
    function arrowIcon() {
        return L.divIcon({
            className: 'track-arrow',
            iconSize: [26, 26],
            iconAnchor: [13, 13],
            html: '<svg width="26" height="26" viewBox="-13 -13 26 26">' +
                  '<circle r="11" fill="' + MARKER_COLOUR + '" stroke="#fff" stroke-width="3"/>' +
                  '<path d="M0,-8 L5,5 L0,2 L-5,5 Z" fill="#fff"/></svg>'
        });
    }

    // Words from the player as text, never as markup.
    function textNode(text) {
        var span = document.createElement('span');
        span.textContent = String(text);
        return span;
    }

    function LeafletView(element, config) {
        var map = L.map(element, {
            center: [30, 110],
            zoom: 3,
            zoomControl: true,
            attributionControl: true,
            worldCopyJump: true
        });
        L.control.scale({ metric: true, imperial: true, maxWidth: 140 }).addTo(map);

        var tiles = { loaded: 0, errors: 0 };
        if (config.tileUrl) {
            var layer = L.tileLayer(config.tileUrl, {
                maxZoom: config.maxZoom,
                attribution: config.attribution,
                subdomains: config.subdomains || 'abc'
            });
            layer.on('tileload', function () { ++tiles.loaded; showNoTiles(false); });
            layer.on('tileerror', function () {
                ++tiles.errors;
                // Offline (or the source is down): the route, the marker and the scale stay,
                // and the page says why there are no streets under them.
                if (!tiles.loaded)
                    showNoTiles(true);
            });
            layer.addTo(map);
        }

        var notice = null, noTilesText = 'No map tiles: offline';
        function showNoTiles(on) {
            if (on && !notice) {
                notice = document.createElement('div');
                notice.className = 'no-tiles';
                notice.textContent = noTilesText;
                element.appendChild(notice);
            } else if (!on && notice) {
                notice.parentNode.removeChild(notice);
                notice = null;
            }
        }
        this.setNoTilesText = function (text) {
            noTilesText = String(text);
            if (notice)
                notice.textContent = noTilesText;
        };
        this.reloadTiles = function () {
            tiles.loaded = tiles.errors = 0;
            showNoTiles(false);
            if (layer)
                layer.redraw();
        };

        // The route's point nearest to a click, when the click was on the line (within a
        // finger's width of it); -1 otherwise.
        var clickHandler = null;
        this.onClick = function (handler) { clickHandler = handler; };
        var drawnPoints = [];
        map.on('click', function (e) {
            if (!clickHandler || !drawnPoints.length)
                return;
            var best = -1, bestDistance = 16 * 16;
            for (var i = 0; i < drawnPoints.length; ++i) {
                var q = map.latLngToContainerPoint(drawnPoints[i]);
                var dx = q.x - e.containerPoint.x, dy = q.y - e.containerPoint.y;
                var d = dx * dx + dy * dy;
                if (d < bestDistance) {
                    bestDistance = d;
                    best = i;
                }
            }
            if (best >= 0)
                clickHandler(best);
        });

        this.screenPoint = function (point) {
            var q = map.latLngToContainerPoint(point);
            return [q.x, q.y];
        };

        var hover = null;
        this.hover = function (point) {
            if (!point) {
                if (hover)
                    map.removeLayer(hover);
                hover = null;
                return;
            }
            if (!hover)
                hover = L.circleMarker(point, { radius: 7, color: MARKER_COLOUR, weight: 3,
                                                fill: false, interactive: false }).addTo(map);
            else
                hover.setLatLng(point);
        };

        var casing = null, line = null, start = null, marker = null;
        var userMoved = false;
        map.on('dragstart', function () { userMoved = true; });
        element.addEventListener('wheel', function () { userMoved = true; }, { passive: true });

        function fit(points) {
            if (!points.length)
                return;
            var bounds = L.latLngBounds(points);
            map.fitBounds(bounds, { padding: [24, 24], maxZoom: 17, animate: false });
        }

        this.clear = function () {
            [casing, line, start, marker].concat(coloured).forEach(function (layer) {
                if (layer)
                    map.removeLayer(layer);
            });
            coloured = [];
            casing = line = start = marker = null;
            drawnPoints = [];
            this.hover(null);
            this.estimate(null);
            userMoved = false;
        };

        var coloured = [];
        this.draw = function (points, style) {
            [casing, line, start].concat(coloured).forEach(function (layer) {
                if (layer)
                    map.removeLayer(layer);
            });
            coloured = [];
            drawnPoints = points;
            var parts = pieces(points, style);
            // One multi-line per colour and emphasis keeps a long drive to a few layers.
            var groups = {};
            parts.forEach(function (piece) {
                var key = pieceColour(piece) + (piece.inside ? '' : '-dim');
                (groups[key] = groups[key] || { colour: pieceColour(piece), inside: piece.inside,
                                                 lines: [] }).lines.push(piece.points);
            });
            casing = L.polyline(parts.map(function (p) { return p.points; }),
                                { color: ROUTE_CASING, weight: 8, opacity: 0.9,
                                  interactive: false }).addTo(map);
            Object.keys(groups).forEach(function (key) {
                var g = groups[key];
                coloured.push(L.polyline(g.lines, { color: g.colour, weight: g.inside ? 6 : 4,
                                                    opacity: g.inside ? 0.95 : DIMMED_OPACITY,
                                                    interactive: false }).addTo(map));
            });
            line = coloured[0];
            start = L.circleMarker(points[0], { radius: 5, color: '#ffffff', weight: 2,
                                                fillColor: START_COLOUR, fillOpacity: 1,
                                                interactive: false }).addTo(map);
            if (marker)
                marker.bringToFront();
            userMoved = false;
            fit(points);
        };

        var arrow = false;
        this.mark = function (point, heading) {
            var turned = finite(heading);
            if (marker && turned !== arrow) {
                map.removeLayer(marker);
                marker = null;
            }
            arrow = turned;
            if (!marker) {
                marker = turned
                    ? L.marker(point, { icon: arrowIcon(), interactive: false,
                                        keyboard: false }).addTo(map)
                    : L.circleMarker(point, { radius: 9, color: '#ffffff', weight: 3,
                                              fillColor: MARKER_COLOUR, fillOpacity: 1,
                                              interactive: false }).addTo(map);
            } else {
                marker.setLatLng(point);
                if (!turned)
                    marker.bringToFront();
            }
            if (turned) {
                var shape = marker.getElement() && marker.getElement().firstChild;
                if (shape)
                    shape.style.transform = 'rotate(' + heading + 'deg)';
            }
            // Follow the car, but only when it is about to leave the view.
            var inner = map.getBounds().pad(-0.1);
            if (!inner.contains(point))
                map.panTo(point, { animate: false });
        };

        // Where the car said it was, when it has no fix: a hollow dashed ring with its words
        // beside it, nothing like the filled marker of a fix.
        var guess = null, guessPoint = null;
        this.estimate = function (point, text) {
            if (guess)
                map.removeLayer(guess);
            guess = null;
            guessPoint = point;
            if (!point)
                return;
            guess = L.circleMarker(point, { radius: 14, color: MARKER_COLOUR, weight: 3,
                                            dashArray: '6 5', fill: true, fillOpacity: 0,
                                            className: 'track-estimate',
                                            interactive: false }).addTo(map);
            guess.bindTooltip(textNode(text), { permanent: true, direction: 'top', offset: [0, -14],
                                      className: 'estimate-label' });
            if (!userMoved)
                map.setView(point, 15, { animate: false });
        };
        this.estimateText = function (text) {
            if (guess)
                guess.setTooltipContent(textNode(text));
        };

        this.refit = function (points) {
            map.invalidateSize({ animate: false });
            if (!userMoved && line)
                fit(points);
            else if (!userMoved && guessPoint)
                map.setView(guessPoint, map.getZoom(), { animate: false });
        };

        this.lines = function () { return line ? 1 : 0; };
        this.layers = function () { return coloured.length; };
        this.tiles = tiles;
        this.kind = 'leaflet';
    }

    /* ---- drawing without Leaflet: the route scaled into a canvas ------------------------ */

    function CanvasView(element) {
        var canvas = document.createElement('canvas');
        canvas.style.width = '100%';
        canvas.style.height = '100%';
        element.appendChild(canvas);
        var drawn = [], markerPoint = null, markerHeading = null, hasLine = false;
        var guessPoint = null, guessText = '';
        var drawStyle = { gaps: {}, speeds: [], part: null };

        function paint() {
            var w = element.clientWidth, h = element.clientHeight;
            var ratio = global.devicePixelRatio || 1;
            canvas.width = Math.max(1, Math.round(w * ratio));
            canvas.height = Math.max(1, Math.round(h * ratio));
            var g = canvas.getContext('2d');
            g.setTransform(ratio, 0, 0, ratio, 0, 0);
            g.clearRect(0, 0, w, h);
            if (!drawn.length && !guessPoint)
                return;
            var minLat = Infinity, maxLat = -Infinity, minLon = Infinity, maxLon = -Infinity;
            drawn.concat(guessPoint ? [guessPoint] : []).forEach(function (p) {
                minLat = Math.min(minLat, p[0]); maxLat = Math.max(maxLat, p[0]);
                minLon = Math.min(minLon, p[1]); maxLon = Math.max(maxLon, p[1]);
            });
            // Equirectangular: a degree of longitude shrinks with the latitude.
            var k = Math.cos((minLat + maxLat) / 2 * Math.PI / 180);
            var spanX = Math.max((maxLon - minLon) * k, 1e-9), spanY = Math.max(maxLat - minLat, 1e-9);
            // A view smaller than the padding (hidden, not laid out yet) still gets a positive scale.
            var pad = 24;
            var scale = Math.min(Math.max(w - 2 * pad, 1) / spanX, Math.max(h - 2 * pad, 1) / spanY);
            var ox = (w - spanX * scale) / 2, oy = (h - spanY * scale) / 2;
            function xy(p) {
                return [ox + (p[1] - minLon) * k * scale, h - oy - (p[0] - minLat) * scale];
            }
            if (hasLine) {
                var parts = pieces(drawn, drawStyle);
                function stroke(piece, colour, width, alpha) {
                    g.beginPath();
                    piece.points.forEach(function (p, i) {
                        var q = xy(p);
                        if (i)
                            g.lineTo(q[0], q[1]);
                        else
                            g.moveTo(q[0], q[1]);
                    });
                    g.globalAlpha = alpha;
                    g.strokeStyle = colour;
                    g.lineWidth = width;
                    g.lineJoin = g.lineCap = 'round';
                    g.stroke();
                    g.globalAlpha = 1;
                }
                parts.forEach(function (piece) { stroke(piece, ROUTE_CASING, 8, 0.9); });
                parts.forEach(function (piece) {
                    stroke(piece, pieceColour(piece), piece.inside ? 6 : 4,
                           piece.inside ? 1 : DIMMED_OPACITY);
                });
            }
            if (guessPoint)
                paintEstimate(g, xy(guessPoint));
            if (!drawn.length)
                return;
            dot(g, xy(drawn[0]), 5, START_COLOUR, 2);
            if (maxLat - minLat > 1e-6 || maxLon - minLon > 1e-6)
                paintScale(g, h, 111320 / scale);
            if (markerPoint) {
                var m = xy(markerPoint);
                dot(g, m, 9, MARKER_COLOUR, 3);
                if (finite(markerHeading)) {
                    g.save();
                    g.translate(m[0], m[1]);
                    g.rotate(markerHeading * Math.PI / 180);
                    g.beginPath();
                    g.moveTo(0, -7); g.lineTo(4.5, 4.5); g.lineTo(0, 2); g.lineTo(-4.5, 4.5);
                    g.closePath();
                    g.fillStyle = '#ffffff';
                    g.fill();
                    g.restore();
                }
            }
        }

        // The estimated place as the Leaflet view draws it: a dashed ring, its words above.
        function paintEstimate(g, q) {
            g.beginPath();
            g.arc(q[0], q[1], 14, 0, 2 * Math.PI);
            g.setLineDash([6, 5]);
            g.lineWidth = 3;
            g.strokeStyle = MARKER_COLOUR;
            g.stroke();
            g.setLineDash([]);
            if (guessText) {
                g.font = '12px sans-serif';
                g.textAlign = 'center';
                g.fillStyle = '#222';
                g.fillText(guessText, q[0], q[1] - 20);
                g.textAlign = 'start';
            }
        }

        // A filled dot in a white ring, as Leaflet's circle markers are drawn.
        function dot(g, q, radius, fill, ring) {
            g.beginPath();
            g.arc(q[0], q[1], radius, 0, 2 * Math.PI);
            g.fillStyle = fill;
            g.fill();
            g.lineWidth = ring;
            g.strokeStyle = '#ffffff';
            g.stroke();
        }

        // A bar of a round length in metres, at most 120 pixels long, at the bottom left.
        function paintScale(g, h, metresPerPixel) {
            if (!(metresPerPixel > 0) || !isFinite(metresPerPixel))
                return;
            var metres = 1;
            while (metres < 1e8 && metres * 10 / metresPerPixel <= 120)
                metres *= 10;
            [5, 2].some(function (f) {
                if (metres * f / metresPerPixel <= 120) {
                    metres *= f;
                    return true;
                }
                return false;
            });
            var length = metres / metresPerPixel, x = 8, y = h - 10;
            g.fillStyle = 'rgba(255, 255, 255, 0.8)';
            g.fillRect(x - 2, y - 16, length + 4, 18);
            g.strokeStyle = '#444';
            g.lineWidth = 2;
            g.beginPath();
            g.moveTo(x, y - 16);
            g.lineTo(x, y);
            g.lineTo(x + length, y);
            g.lineTo(x + length, y - 16);
            g.stroke();
            g.fillStyle = '#222';
            g.font = '12px sans-serif';
            g.fillText(metres >= 1000 ? metres / 1000 + ' km' : metres + ' m', x + 4, y - 4);
        }

        this.clear = function () {
            drawn = [];
            markerPoint = null;
            hasLine = false;
            guessPoint = null;
            paint();
        };
        this.estimate = function (point, text) {
            guessPoint = point;
            guessText = text;
            paint();
        };
        this.estimateText = function (text) {
            guessText = text;
            paint();
        };
        this.draw = function (points, style) {
            drawn = points.slice();
            drawStyle = style;
            hasLine = true;
            paint();
        };
        this.mark = function (point, heading) {
            markerPoint = point;
            markerHeading = heading;
            paint();
        };
        this.refit = function () { paint(); };
        this.lines = function () { return hasLine ? 1 : 0; };
        this.layers = function () { return hasLine ? pieces(drawn, drawStyle).length : 0; };
        this.tiles = { loaded: 0, errors: 0 };
        this.kind = 'canvas';
        this.setNoTilesText = function () {};
        this.reloadTiles = function () {};
        this.onClick = function () {};
        this.hover = function () {};
        this.screenPoint = function () { return null; };
    }

    /* ---- what the page functions call --------------------------------------------------- */

    function TrackMap(elementId, config) {
        var element = document.getElementById(elementId);
        var view = typeof L !== 'undefined' ? new LeafletView(element, config)
                                            : new CanvasView(element);
        var toTiles = converter(config.pointDatum, config.tileDatum);
        var received = [];  // as the player sent them
        var points = [];    // in the datum of the tiles
        var markerIndex = -1;
        var leadingGaps = 0; // points that were not a number, before the first one that was
        var gaps = {};       // indices where the line starts again after a gap in the fixes
        var speeds = [];     // km/h per point, for the colours; empty draws one colour
        var courses = [];    // degrees from north per point; empty keeps a round marker
        var part = null;     // [first, last] point of the current clip, drawn stronger
        var legend = null;
        var estimate = null; // [lat, lon] as sent: where the car's event put it, not a fix
        var estimateText = 'Estimated place';

        this.clear = function () {
            received = [];
            points = [];
            markerIndex = -1;
            leadingGaps = 0;
            gaps = {};
            speeds = [];
            courses = [];
            part = null;
            estimate = null;
            showLegend(null);
            view.clear();
        };

        function numbers(list) {
            return Array.isArray(list) ? list.map(function (v) { return finite(v) ? v : null; })
                                       : [];
        }
        this.setGaps = function (list) {
            gaps = {};
            numbers(list).forEach(function (i) { if (i !== null) gaps[Math.trunc(i)] = true; });
        };
        this.setSpeeds = function (list) { speeds = numbers(list); };
        this.setCourses = function (list) { courses = numbers(list); };
        this.setPart = function (first, last) {
            part = finite(first) && finite(last) ? [Math.trunc(first), Math.trunc(last)] : null;
        };

        // A box at the bottom right: one swatch per speed band with its lower edge, in the
        // unit the player names (`factor` converts from km/h).
        function showLegend(scale) {
            if (legend) {
                legend.parentNode.removeChild(legend);
                legend = null;
            }
            if (!scale)
                return;
            var top = speedTop(speeds);
            legend = document.createElement('div');
            legend.className = 'speed-legend';
            var rows = SPEED_COLOURS.map(function (colour, k) {
                var low = Math.round(top * k / SPEED_COLOURS.length * scale.factor);
                var high = Math.round(top * (k + 1) / SPEED_COLOURS.length * scale.factor);
                return '<div><span style="background:' + colour + '"></span>' + low + '–' + high +
                       '</div>';
            });
            legend.innerHTML = '<b>' + scale.unit + '</b>' + rows.reverse().join('');
            document.body.appendChild(legend);
        }
        this.legend = function (unit, factor) {
            if (!speeds.some(finite))
                return showLegend(null);
            showLegend({ unit: String(unit), factor: finite(factor) && factor > 0 ? factor : 1 });
        };

        // Every call adds exactly one point, so the player's indices stay aligned with the
        // list; a point that is not a number repeats the one before it, or the first good one
        // when none came before it.
        this.add = function (lat, lon) {
            if (finite(lat) && finite(lon) && Math.abs(lat) <= 90 && Math.abs(lon) <= 180) {
                var point = [lat, lon], shown = toTiles(point);
                for (var k = 0; k <= leadingGaps; ++k) {
                    received.push(point);
                    points.push(shown);
                }
                leadingGaps = 0;
            } else if (points.length) {
                received.push(received[received.length - 1]);
                points.push(points[points.length - 1]);
            } else {
                ++leadingGaps;
            }
        };

        this.draw = function () {
            // The gaps and speeds were sent per sample, as the points; leading points that were
            // not a number were filled in, so the lists line up.
            if (points.length)
                view.draw(points, { gaps: gaps, speeds: speeds.length === points.length ? speeds : [],
                                    part: part });
        };

        this.play = function (index) {
            index = Math.trunc(Number(index));
            if (!points.length || !isFinite(index))
                return;
            markerIndex = clampIndex(index, points.length);
            var heading = courses.length === points.length ? courses[markerIndex] : null;
            view.mark(points[markerIndex], heading);
        };

        var hoverIndex = -1;
        this.hover = function (index) {
            index = Math.trunc(Number(index));
            hoverIndex = points.length && isFinite(index) && index >= 0
                             ? clampIndex(index, points.length) : -1;
            view.hover(hoverIndex >= 0 ? points[hoverIndex] : null);
        };
        this.screenPoint = function (index) {
            return points.length ? view.screenPoint(points[clampIndex(index, points.length)])
                                 : null;
        };
        this.onRouteClick = function (handler) { view.onClick(handler); };

        this.estimate = function (lat, lon) {
            if (!(finite(lat) && finite(lon) && Math.abs(lat) <= 90 && Math.abs(lon) <= 180))
                return;
            estimate = [lat, lon];
            view.estimate(toTiles(estimate), estimateText);
        };
        this.setEstimateText = function (text) {
            estimateText = String(text);
            view.estimateText(estimateText);
        };
        this.setNoTilesText = function (text) { view.setNoTilesText(text); };
        this.reloadTiles = function () { view.reloadTiles(); };

        this.info = function () {
            return {
                points: points.length,
                lines: view.lines(),
                marker: markerIndex,
                markerPoint: markerIndex >= 0 ? received[markerIndex] : null,
                renderer: view.kind,
                layers: view.layers(),
                gaps: Object.keys(gaps).length,
                heading: markerIndex >= 0 && courses.length === points.length
                             ? courses[markerIndex] : null,
                legend: legend ? legend.textContent : '',
                part: part,
                tilesLoaded: view.tiles.loaded,
                tileErrors: view.tiles.errors,
                noTiles: !!document.querySelector('.no-tiles'),
                hover: hoverIndex,
                estimate: estimate,
                estimateText: estimate ? estimateText : ''

            };
        };

        global.addEventListener('resize', function () { view.refit(points); });
    }

    global.TrackMap = TrackMap;
    global.TrackMap.convert = function (lat, lon, from, to) {
        return converter(from, to)([lat, lon]);
    };

    /* ---- the player's calls, the same on every page ------------------------------------- */

    // Makes the map in `elementId` and the global functions the player calls on it; a page
    // only says where its tiles come from and the datum of the points it is sent.
    global.TrackMap.start = function (elementId, config) {
        var track = new TrackMap(elementId, config);

        // Forgets the points, the line and the marker.
        global.initGpsInfo = function () { track.clear(); };

        // Appends one point of the route (latitude, longitude in decimal degrees).
        global.addAddress = function (latitude, longitude) { track.add(latitude, longitude); };

        // Appends many points from one flat list in millionths of a degree: the first
        // latitude and longitude whole, then each point as its step from the one before.
        global.addRoute = function (list) {
            if (!Array.isArray(list))
                return;
            var lat = 0, lon = 0;
            for (var i = 0; i + 1 < list.length; i += 2) {
                lat = i ? lat + list[i] : list[i];
                lon = i ? lon + list[i + 1] : list[i + 1];
                track.add(lat / 1e6, lon / 1e6);
            }
        };

        // Draws the points sent so far as one line and fits the view to it.
        global.showPolyline = function () { track.draw(); };

        // Puts the marker on point `index`; an index outside the list stays at its nearest end.
        global.play = function (index) { track.play(index); };

        // Points where the line starts again after a gap in the fixes (indices as for play).
        global.setGaps = function (indices) { track.setGaps(indices); };

        // Speed in km/h per point (null where unknown); the line is coloured by it when drawn.
        global.setSpeeds = function (speeds) { track.setSpeeds(speeds); };

        // Course in degrees from north per point (null where unknown); the marker turns with it.
        global.setCourses = function (courses) { track.setCourses(courses); };

        // Points first..last are the current clip: drawn stronger, the rest of the route fainter.
        global.highlightPart = function (first, last) { track.setPart(first, last); };

        // The colour scale of the speeds, in `unit` (`factor` converts km/h to it).
        global.showSpeedLegend = function (unit, factor) { track.legend(unit, factor); };

        // A hollow second marker on point `index` (where the chart's pointer is); hideHover()
        // takes it away.
        global.showHover = function (index) { track.hover(index); };
        global.hideHover = function () { track.hover(-1); };

        // The place where the car's event says it was, when the clips have no fix (latitude,
        // longitude in decimal degrees, in the datum of the points): drawn as an estimate,
        // apart from the route; initGpsInfo() takes it away.
        global.showEstimate = function (latitude, longitude) {
            track.estimate(latitude, longitude);
        };

        // For tests: where point `index` is in the page, [x, y] in CSS pixels.
        global.pointOnScreen = function (index) { return track.screenPoint(index); };

        // The map's source changed: its tiles are fetched again.
        global.reloadTiles = function () { track.reloadTiles(); };

        // For tests and diagnostics: { points, lines, marker, markerPoint, renderer, layers,
        // gaps, heading, legend, part, tilesLoaded, tileErrors, noTiles, hover, estimate,
        // estimateText }.
        global.trackInfo = function () { return track.info(); };

        // The player's side of the page, where the page runs inside it: a click on the route
        // asks for that point, and the words for a map without tiles and for the estimated
        // place come in its language.
        if (typeof QWebChannel !== 'undefined' && global.qt && global.qt.webChannelTransport) {
            new QWebChannel(global.qt.webChannelTransport, function (channel) {
                var player = channel.objects.player;
                track.onRouteClick(function (index) { player.routeClicked(index); });
                track.setNoTilesText(player.noTilesText);
                player.noTilesTextChanged.connect(function () {
                    track.setNoTilesText(player.noTilesText);
                });
                track.setEstimateText(player.estimateText);
                player.estimateTextChanged.connect(function () {
                    track.setEstimateText(player.estimateText);
                });
            });
        }

        return track;
    };
})(window);
