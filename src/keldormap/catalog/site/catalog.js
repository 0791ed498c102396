// The catalog's one script, for the index and every map page. It only reads
// the page it is loaded in and rearranges the rows of its tables:
//
// - A table with class "sortable" sorts by a column when its heading's button
//   is clicked, and the other way round on the next click. A heading with
//   data-type="number" sorts by the number in each cell's data-value (or its
//   text; "Infinity" sorts above every number); empty cells go last either
//   way. Equal keys keep the page's order.
// - An input or select with data-filter-table="ID" filters the rows of that
//   table: a search box keeps the rows where one of the columns whose heading
//   has data-filter contains what is typed (ignoring case); a select with
//   data-column="N" keeps the rows whose cell N equals its value, and gets
//   its options from the distinct texts of that column. A row is shown when it
//   passes every filter of its table. An <output data-count-for="ID"> says
//   how many rows are shown.
// - A table of more than PAGE_SIZE rows shows them PAGE_SIZE at a time, with
//   buttons for the pages before and after; printing shows every row that
//   passes the filters, in their order.
//
// The keys and texts are read once; a sort or a filter is one pass over the
// rows in the script, and the page lays out only the rows it shows: the time
// a browser takes to lay out a table grows with its rows (several seconds for
// 10,000), so that many rows would make every click a visible pause.
"use strict";

(function () {
  const PAGE_SIZE = 100;
  const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

  function cellText(row, column) {
    const cell = row.cells[column];
    return cell === undefined ? "" : cell.textContent.trim();
  }

  function numericKey(row, column) {
    const cell = row.cells[column];
    if (cell === undefined) {
      return NaN;
    }
    const text = cell.dataset.value !== undefined ? cell.dataset.value : cell.textContent;
    return text.trim() === "" ? NaN : Number(text);
  }

  // The rows of a table: all of them in the page's order, the order they are
  // sorted in, the tests of the filters, and the page of them shown.
  class TableView {
    constructor(table) {
      this.table = table;
      this.body = table.tBodies[0];
      this.rows = Array.from(this.body.rows);
      this.pageOrder = new Map(this.rows.map((row, index) => [row, index]));
      this.order = this.rows;
      this.shown = this.rows;
      this.tests = [];
      this.page = 0;
      this.counts = Array.from(document.querySelectorAll("output[data-count-for]")).filter(
        (output) => output.dataset.countFor === table.id
      );
      this.pager = this.rows.length > PAGE_SIZE ? this.makePager() : null;
      window.addEventListener("beforeprint", () => this.render(true));
      window.addEventListener("afterprint", () => this.render(false));
    }

    makePager() {
      const pager = document.createElement("p");
      pager.className = "controls pager";
      const button = (label, step) => {
        const element = document.createElement("button");
        element.type = "button";
        element.textContent = label;
        element.addEventListener("click", () => {
          this.page += step;
          this.render(false);
        });
        return element;
      };
      this.previous = button("Previous rows", -1);
      this.next = button("Next rows", 1);
      this.range = document.createElement("span");
      pager.append(this.previous, this.range, this.next);
      const box = this.table.closest(".scroll") || this.table;
      box.after(pager);
      return pager;
    }

    // Shows the rows that pass the filters, in the sorted order, from the
    // first page.
    update() {
      this.shown = this.order.filter((row) => this.tests.every((test) => test(row)));
      this.page = 0;
      this.render(false);
    }

    render(everyRow) {
      let first = 0;
      let last = this.shown.length;
      if (this.pager !== null && !everyRow) {
        const pages = Math.max(1, Math.ceil(this.shown.length / PAGE_SIZE));
        this.page = Math.min(Math.max(this.page, 0), pages - 1);
        first = this.page * PAGE_SIZE;
        last = Math.min(first + PAGE_SIZE, this.shown.length);
        this.range.textContent =
          this.shown.length === 0 ? "no rows" : `rows ${first + 1} to ${last} of ${this.shown.length}`;
        this.previous.disabled = this.page === 0;
        this.next.disabled = last >= this.shown.length;
      }
      const fragment = document.createDocumentFragment();
      for (let index = first; index < last; index += 1) {
        fragment.appendChild(this.shown[index]);
      }
      this.body.replaceChildren(fragment);
      for (const output of this.counts) {
        output.textContent = `${this.shown.length} of ${this.rows.length} shown`;
      }
    }
  }

  function makeSortable(view) {
    const headings = Array.from(view.table.tHead.rows[0].cells);
    const keyCache = new Map();

    function keysOf(column, numeric) {
      let keys = keyCache.get(column);
      if (keys === undefined) {
        keys = new Map();
        for (const row of view.rows) {
          keys.set(row, numeric ? numericKey(row, column) : cellText(row, column));
        }
        keyCache.set(column, keys);
      }
      return keys;
    }

    function sortBy(column) {
      const heading = headings[column];
      const ascending = heading.getAttribute("aria-sort") !== "ascending";
      const numeric = heading.dataset.type === "number";
      const keys = keysOf(column, numeric);
      const direction = ascending ? 1 : -1;
      view.order = view.rows.slice().sort((a, b) => {
        const left = keys.get(a);
        const right = keys.get(b);
        const leftMissing = numeric ? Number.isNaN(left) : left === "";
        const rightMissing = numeric ? Number.isNaN(right) : right === "";
        if (leftMissing !== rightMissing) {
          return leftMissing ? 1 : -1;
        }
        let order = 0;
        if (!leftMissing) {
          order = numeric ? Math.sign(left - right) || 0 : collator.compare(left, right);
        }
        return order !== 0 ? order * direction : view.pageOrder.get(a) - view.pageOrder.get(b);
      });
      for (const other of headings) {
        other.removeAttribute("aria-sort");
      }
      heading.setAttribute("aria-sort", ascending ? "ascending" : "descending");
      view.update();
    }

    headings.forEach((heading, column) => {
      const button = heading.querySelector("button");
      if (button !== null) {
        button.addEventListener("click", () => sortBy(column));
      }
    });
  }

  function makeFilters(view) {
    const controls = Array.from(document.querySelectorAll("[data-filter-table]")).filter(
      (control) => control.dataset.filterTable === view.table.id
    );
    const headings = Array.from(view.table.tHead.rows[0].cells);
    const searchColumns = headings
      .map((heading, column) => (heading.hasAttribute("data-filter") ? column : -1))
      .filter((column) => column >= 0);
    // Read once: the searchable text of every row.
    const searchText = new Map(
      view.rows.map((row) => [
        row,
        searchColumns.map((column) => cellText(row, column).toLowerCase()).join("\n"),
      ])
    );

    for (const control of controls) {
      if (control.tagName === "SELECT") {
        const column = Number(control.dataset.column);
        const values = new Map(view.rows.map((row) => [row, cellText(row, column)]));
        const distinct = Array.from(new Set(values.values())).sort(collator.compare);
        for (const value of distinct) {
          const option = document.createElement("option");
          option.value = value;
          option.textContent = value;
          control.appendChild(option);
        }
        view.tests.push((row) => control.value === "" || values.get(row) === control.value);
        control.addEventListener("change", () => view.update());
      } else {
        view.tests.push((row) => {
          const needle = control.value.trim().toLowerCase();
          return needle === "" || searchText.get(row).includes(needle);
        });
        control.addEventListener("input", () => view.update());
      }
    }
  }

  function start() {
    for (const table of document.querySelectorAll("table.sortable")) {
      const view = new TableView(table);
      makeSortable(view);
      makeFilters(view);
      // A browser that kept a typed filter over a reload shows its rows; a
      // long table shows its first page.
      view.update();
    }
  }

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", start);
  } else {
    start();
  }
})();
